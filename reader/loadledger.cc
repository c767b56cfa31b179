// loadledger: read a JSON file, or many, into trees or ordinary values.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <string>
#include <vector>

#include "core/help_texts.h"
#include "reader/read_calls.h"

// The loadledger function of the interpreter: it settles the options once from the arguments after
// the first, then reads either one file, when the first argument is not a cell, or every name of a
// cell, one after another. Each read goes through ledger::load_one, which is given the name, the
// shared options and the number of outputs wanted. The caller's output count also decides whether
// a fault in a file is raised or returned as a message. The help text is the string argument and
// is what "help loadledger" prints.
DEFUN_DLD (loadledger, args, nargout,
  "-*- texinfo -*-\n"
  "@deftypefn  {} {@var{tree} =} loadledger (@var{file})\n"
  "@deftypefnx {} {@var{tree} =} loadledger (@var{file}, @var{name}, @var{value}, @dots{})\n"
  "@deftypefnx {} {[@var{tree}, @var{errmsg}] =} loadledger (@dots{})\n"
  "@deftypefnx {} {[@var{tree}, @var{errmsg}, @var{where}] =} loadledger (@dots{})\n"
  "@deftypefnx {} {@var{trees} =} loadledger (@var{files}, @dots{})\n"
  "Read the JSON file @var{file} into a tree that keeps the kind of every\n"
  "value.\n"
  "\n"
  "The file's bytes are read as they are, with no change of encoding: text\n"
  "in the tree holds the UTF-8 bytes of the file, and bytes that are not\n"
  "valid UTF-8 pass through unchanged.  The tree is made of ordinary values:\n"
  "\n"
  LEDGER_HELP_TREE_FORM
  "\n"
  "The options are name/value pairs after @var{file}; their names may be\n"
  "written in any case and each value is anything with a logical value\n"
  "(@code{true}, @code{1}, @dots{}).  All are false by default.\n"
  "\n"
  "@table @asis\n"
  LEDGER_HELP_GRAMMAR_OPTIONS
  "\n"
  "@item @qcode{\"Lines\"}\n"
  "Read JSON Lines, one value per line: @var{tree} is then an n-by-1 cell\n"
  "array of trees, one for each line that holds a value, by the rules that\n"
  "@code{help ledgerdecode} gives.\n"
  "\n"
  "@item @qcode{\"Plain\"}\n"
  "Read the file into ordinary values, what @code{ledgerplain} makes of its\n"
  "tree, with no tree made; @qcode{\"makeValidName\"},\n"
  "@qcode{\"ReplacementStyle\"} and @qcode{\"Prefix\"} then name the fields as\n"
  "@code{jsondecode} does (see @code{help ledgerdecode}).\n"
  "\n"
  "@item @qcode{\"Select\"}\n"
  "A query: only the values it selects, as @code{ledgerquery} gives them of\n"
  "the whole tree, are made and returned (see @code{help ledgerdecode}).\n"
  "@end table\n"
  "\n"
  "With a cell array @var{files} of file names, all are read in one call\n"
  "with the same options: @var{trees} is a cell of the same size, the tree\n"
  "(or value) of each file.  The first file that cannot be read or holds a\n"
  "fault raises its error, which names it; with @var{errmsg} asked for\n"
  "nothing is raised: @var{errmsg} is then a cell of the same size holding\n"
  "@code{\"\"} for each file read and the message for each that failed (whose\n"
  "tree is @code{[]}), and @var{where} a cell of the places\n"
  "[@var{line}, @var{column}] of faults in texts (@code{[]} for the others).\n"
  "\n"
  "A fault in the JSON text raises an error with the identifier\n"
  "@qcode{\"ledgerkit:parse\"} that names the file and the place of the fault,\n"
  "for example\n"
  "@code{loadledger: conf.json: missing ',' or '@}' in an object at line 3, column 5.};\n"
  "a file that cannot be read raises one with the identifier\n"
  "@qcode{\"ledgerkit:io\"} that names the file and gives the system's\n"
  "reason, for example\n"
  "@code{loadledger: unable to open the file 'conf.json' for reading (No such file or directory).}\n"
  "With two outputs neither is raised: @var{tree} is then @code{[]} and\n"
  "@var{errmsg} the message, which is empty on success.  A third output\n"
  "@var{where} gives the place of a fault in the text as numbers, the row\n"
  "@code{[@var{line}, @var{column}]} that the message names; it is empty on\n"
  "success and when the file cannot be read.\n"
  "\n"
  "A fault at the end of the file leaves the records before it whole: a\n"
  "last line of JSON Lines cut short, gzip data cut short (its message\n"
  "says at which byte of the file its last whole member ends, so the file\n"
  "can be cut back to it) or followed by other bytes.  With @var{errmsg}\n"
  "asked for, @var{tree} then holds the records of the whole lines before\n"
  "it (of a single document, its value when it is whole).\n"
  "\n"
  "Regular files and pipes are read; a device such as @file{/dev/zero} is\n"
  "refused, and so is a file of more than half of the memory, which could\n"
  "not be held with its tree.  Ctrl-C stops the reading at once.\n"
  "\n"
  "Example:\n"
  "\n"
  "@example\n"
  "@group\n"
  "conf = loadledger (\"conf.json\", \"Comments\", true, \"TrailingCommas\", true);\n"
  "conf.keys@{2@}\n"
  "  @result{} id\n"
  "class (conf.values@{2@})\n"
  "  @result{} uint64\n"
  "log = loadledger (\"events.jsonl\", \"Lines\", true);\n"
  "numel (log)\n"
  "  @result{} 3\n"
  "[tree, err] = loadledger (\"broken.json\");\n"
  "if (! isempty (err))\n"
  "  disp (err);\n"
  "endif\n"
  "@end group\n"
  "@end example\n"
  "\n"
  "@seealso{ledgerdecode, saveledger, ledgerencode, jsondecode}\n"
  "@end deftypefn")
{
  // The name put at the head of every message and passed to each helper, so the faults read
  // "loadledger: ..." whichever helper raises them.
  const char *who = "loadledger";
  // With no argument at all there is no file to read. print_usage raises the interpreter's
  // "Invalid call to loadledger" error, so nothing below runs.
  if (args.length () < 1)
    print_usage ();
  // Built from all of ARGS before any file is opened, and shared by every file of a cell call. As
  // the tests expect, an unknown option or a bad option value is therefore reported even for a
  // file that does not exist, and even when an error message output is asked for.
  const ledger::settings options = ledger::reading_settings (who, args);
  // Any first argument that is not a cell is taken as a single name. text_argument raises for
  // anything that is not a character row, such as a number, a struct or a two-row char array.
  // load_one is handed the caller's NARGOUT unchanged, so for one file it alone decides between
  // raising a fault and returning it.
  if (! args(0).iscell ())
    return ledger::load_one (who,
                             ledger::text_argument (who, "FILE", args(0)),
                             options, nargout);
  // Many files in one call: every name is checked before any is read.
  const Cell files = args(0).cell_value ();
  // One name for each element of FILES, in linear order. An empty cell gives no names and, below,
  // empty outputs of the same size.
  std::vector<std::string> names (files.numel ());
  // The whole cell is converted before the reading loop starts. A bad element such as {"a.json",
  // 1} therefore raises "each name in FILES must be a character row" before a.json is opened. This
  // happens even with two outputs, because a wrong call is not a fault of a file.
  for (octave_idx_type i = 0; i < files.numel (); i++)
    names[i] = ledger::text_argument (who, "each name in FILES", files(i));
  // Each output takes the dimensions of FILES, so a 2-by-3 cell of names gives 2-by-3 cells,
  // element i matching name i. MESSAGES and PLACES are filled, and returned, only when at least
  // two outputs are asked for.
  Cell values (files.dims ()), messages (files.dims ()), places (files.dims ());
  // Files are read in linear (column-major) order. The first file that fails is therefore the one
  // met first in that order.
  for (octave_idx_type i = 0; i < files.numel (); i++)
    {
      // Looked at between files as well as inside each read. Ctrl-C thus stops a long list between
      // two files without starting the next.
      octave_quit ();
      // With fewer than two outputs a single output is asked for, so a fault in a file is raised
      // inside load_one. That ends this loop and the call, and the values already read are not
      // returned. With two or more outputs all three are always asked for, even when the caller
      // wants only two, so that r(2) exists. Each file's fault then comes back as a message
      // instead of being raised, and every file is tried.
      const octave_value_list r
        = ledger::load_one (who, names[i], options, nargout < 2 ? 1 : 3);
      // The tree, or the ordinary value under "Plain", of this file. A file that failed while a
      // message output was asked for leaves [] here, as the help text describes.
      values(i) = r(0);
      if (nargout >= 2)
        {
          // The empty string when this file was read whole, otherwise the full message that names
          // the file and the fault.
          messages(i) = r(1);
          // The [line, column] row of a fault in the text. It is empty on success and for a file
          // that could not be opened or read.
          places(i) = r(2);
        }
    }
  // One output: only the cell of values. The message and place cells are left out, and with this
  // output count they stay empty anyway.
  if (nargout < 2)
    return ovl (values);
  // Three cells are returned even when NARGOUT is 2; the interpreter gives the caller only as many
  // as were asked for.
  return ovl (values, messages, places);
}

// Tests, run by the interpreter's test function.
#if 0
%!function write_bytes (file, bytes)
%!  fid = fopen (file, "w");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction

%!function check_error (id, msg, fn, varargin)
%!  try
%!    fn (varargin{:});
%!    error ("no error was raised");
%!  catch err
%!    assert (err.identifier, id);
%!    assert (err.message, msg);
%!  end_try_catch
%!endfunction

%!test
%! ## Kinds of values, duplicate names kept, a large integer exact.
%! f = tempname ();
%! unwind_protect
%!   write_bytes (f, ['{"id": 18446744073709551615, "a": [1, "x", true],' ...
%!                    ' "a": null, "o": {}, "e": []}']);
%!   t = loadledger (f);
%!   assert (t.keys, {"id"; "a"; "a"; "o"; "e"});
%!   assert (t.values{1}, intmax ("uint64"));
%!   assert (t.values{2}, {1; "x"; true});
%!   assert (isstruct (t.values{3}) && isempty (fieldnames (t.values{3})));
%!   assert (size (t.values{3}), [0, 0]);
%!   assert (t.values{4}, struct ("keys", {cell(0, 1)}, "values", {cell(0, 1)}));
%!   assert (t.values{5}, cell (0, 1));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## The bytes arrive unchanged: UTF-8, bytes that are not UTF-8 at all, a
%! ## byte-order mark, and line ends (a line feed after a carriage return
%! ## counts as the start of line 2).
%! f = tempname ();
%! unwind_protect
%!   bytes = [239 187 191, double('["'), 195 169 226 130 172 255 254 128 192, ...
%!            double('"]'), 13 10];
%!   write_bytes (f, bytes);
%!   t = loadledger (f);
%!   assert (double (t{1}), [195 169 226 130 172 255 254 128 192]);
%!   write_bytes (f, [bytes, double('x')]);
%!   [t, err] = loadledger (f);
%!   assert (err, ["loadledger: " f ": unexpected text after the value at line 2, column 1."]);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## A file larger than any buffer comes through whole.
%! f = tempname ();
%! unwind_protect
%!   n = 300000;
%!   write_bytes (f, ["[" repmat('"abc\u00e9",', 1, n) "0]"]);
%!   t = loadledger (f);
%!   assert (numel (t), n + 1);
%!   assert (double (t{n}), [97 98 99 195 169]);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## Each option opens its own extension, whatever the case of its name and
%! ## with any value that is true or false.
%! f = tempname ();
%! unwind_protect
%!   cases = {
%!     "[1, // one\n 2]",  "Comments",       {1; 2}
%!     '[1, /* one */ 2]',  "comments",       {1; 2}
%!     '[1, 2,]',           "TrailingCommas", {1; 2}
%!     '{"a": 1,}',         "TRAILINGCOMMAS", struct("keys", {{"a"}}, "values", {{1}})
%!     '[NaN, -Infinity]',  "InfNaN",         {NaN; -Inf}
%!     '[Inf]',             "infnan",         {Inf}
%!   };
%!   for i = 1:rows (cases)
%!     write_bytes (f, cases{i,1});
%!     [t, err] = loadledger (f);
%!     assert (isempty (t) && ! isempty (err), cases{i,1});
%!     for on = {true, 1, int8(1), single(2)}
%!       assert (loadledger (f, cases{i,2}, on{1}), cases{i,3});
%!     endfor
%!     [t, err] = loadledger (f, cases{i,2}, 0);
%!     assert (isempty (t) && ! isempty (err), cases{i,1});
%!   endfor
%!   ## The last of two values given for one option holds.
%!   write_bytes (f, "[1,]");
%!   assert (loadledger (f, "TrailingCommas", false, "trailingcommas", true),
%!           {1});
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## A JSON fault: an error that names the file, the fault and its place;
%! ## with two outputs the same message is returned and nothing is raised.
%! f = tempname ();
%! unwind_protect
%!   write_bytes (f, "{\n  \"a\": 1\n    \"b\": 2\n}");
%!   msg = ["loadledger: " f ": missing ',' or '}' in an object at line 3, column 5."];
%!   check_error ("ledgerkit:parse", msg, @loadledger, f);
%!   [t, err] = loadledger (f);
%!   assert (t, []);
%!   assert (err, msg);
%!   write_bytes (f, "");
%!   [t, err] = loadledger (f);
%!   assert (err, ["loadledger: " f ": the text holds no value at line 1, column 1."]);
%!   write_bytes (f, "[true]");
%!   [t, err] = loadledger (f);
%!   assert (t, {true});
%!   assert (err, "");
%!   assert (ischar (err));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## The place of a fault in the text as numbers, the line and column that
%! ## the message names; empty when the text reads or the file does not.
%! ## {text, options, where}.
%! f = tempname ();
%! unwind_protect
%!   cases = {
%!     "{\n  \"a\": 1\n    \"b\": 2\n}", {},              [3 5]
%!     "",                                 {},              [1 1]
%!     "[\"\xC3\xA9\", x]",                {},              [1 7]
%!     "1\n[1 2]\n3",                      {"Lines", true}, [2 4]
%!     "[1]",                              {},              []
%!     "[1,]",                             {"TrailingCommas", true}, []
%!   };
%!   for i = 1:rows (cases)
%!     write_bytes (f, cases{i,1});
%!     [t, err, where] = loadledger (f, cases{i,2}{:});
%!     assert (where, cases{i,3});
%!     if (! isempty (where))
%!       assert (regexp (err, sprintf ("at line %d, column %d\\.$", where)));
%!     endif
%!   endfor
%!   [t, err, where] = loadledger ([f ".none"]);
%!   assert (! isempty (err) && isempty (where));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## A file that cannot be read: the reason the system gives, "ledgerkit:io", the
%! ## same message returned with a second output.  Devices are refused
%! ## before a byte is read; a name with a NUL byte names no file.
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   ok = fullfile (d, "ok.json");
%!   write_bytes (ok, "[1]");
%!   opening = @(f, why) sprintf ("loadledger: unable to open the file '%s' for reading (%s).", f, why);
%!   cases = {
%!     fullfile(d, "missing.json"), opening(fullfile (d, "missing.json"), "No such file or directory")
%!     fullfile(d, "no", "x.json"), opening(fullfile (d, "no", "x.json"), "No such file or directory")
%!     "",                          opening("", "No such file or directory")
%!     d,                           opening(d, "Is a directory")
%!     "/dev/zero",                 opening("/dev/zero", "a device, not a file")
%!     "/dev/urandom",              opening("/dev/urandom", "a device, not a file")
%!     [ok "\0zz"],                 opening([ok '\0zz'], "a file name cannot hold a NUL byte")
%!     "/proc/self/mem",            "loadledger: unable to read the file '/proc/self/mem' (Input/output error)."
%!   };
%!   for i = 1:rows (cases)
%!     check_error ("ledgerkit:io", cases{i,2}, @loadledger, cases{i,1});
%!     check_error ("ledgerkit:io", cases{i,2}, @loadledger, cases{i,1}, "Lines", true);
%!     [t, err] = loadledger (cases{i,1});
%!     assert (t, []);
%!     assert (err, cases{i,2});
%!   endfor
%!   ## An empty name of any size is the empty name.
%!   [t, err] = loadledger (char (zeros (3, 0)));
%!   assert (err, cases{3,2});
%!   ## Without the right to read: the reason the system gives (root may read all).
%!   [~, uid] = system ("id -u");
%!   if (! strcmp (strtrim (uid), "0"))
%!     chmod = @(f, m) system (sprintf ("chmod %s '%s'", m, f));
%!     chmod (ok, "000");
%!     [t, err] = loadledger (ok);
%!     assert (err, opening (ok, "Permission denied"));
%!     chmod (ok, "644");
%!   endif
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!test
%! ## Files of no size known beforehand and of more than can be held.  A
%! ## pseudo-file is read as a stream, and reading one stops at a NUL byte,
%! ## which no JSON text holds: the fault is the one the whole file would
%! ## give.  A pipe is read until its writer closes it.  A file larger than
%! ## half of the memory (here one with holes, taking no room) is refused
%! ## before it is read.
%! [t, err] = loadledger ("/proc/self/pagemap");
%! assert (err, "loadledger: /proc/self/pagemap: invalid value at line 1, column 1.");
%! [t, err] = loadledger ("/proc/self/pagemap", "Lines", true);
%! assert (err, "loadledger: /proc/self/pagemap: invalid value at line 1, column 1.");
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   fifo = fullfile (d, "fifo");
%!   if (system (sprintf ("mkfifo '%s'", fifo)) == 0)
%!     system (sprintf ("printf '{\"a\": [1, 2]}\\n' > '%s' &", fifo));
%!     t = loadledger (fifo);
%!     assert (t.keys, {"a"});
%!     assert (t.values, {{1; 2}});
%!     system (sprintf ("(printf '1\\n'; sleep 0.2; printf '[2]\\r\\n') > '%s' &", fifo));
%!     assert (loadledger (fifo, "Lines", true), {1; {2}});
%!   endif
%!   big = fullfile (d, "big.json");
%!   [~, mem] = system ("awk '/MemTotal/ { print $2 }' /proc/meminfo");
%!   if (system (sprintf ("truncate -s %dK '%s'", 2 * str2double (mem), big)) == 0)
%!     check_error ("ledgerkit:io", ["loadledger: unable to read the file '" big ...
%!                  "' (larger than half of the memory)."], @loadledger, big);
%!   endif
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!test
%! ## JSON Lines from a file: CRLF, blank lines, no line feed at the end;
%! ## a fault names the file, its line and column; the other options apply
%! ## to every line.
%! f = tempname ();
%! unwind_protect
%!   write_bytes (f, "{\"id\": 1}\r\n\r\n[2, 3]\n\n\"x\"");
%!   t = loadledger (f, "Lines", true);
%!   assert (t, {struct("keys", {{"id"}}, "values", {{1}}); {2; 3}; "x"});
%!   write_bytes (f, "");
%!   assert (loadledger (f, "lines", 1), cell (0, 1));
%!   write_bytes (f, "[1,]\n// c\n[NaN]\n");
%!   assert (loadledger (f, "Lines", true, "TrailingCommas", true,
%!                       "Comments", true, "InfNaN", true), {{1}; {NaN}});
%!   cases = {"x\n1\n2", "line 1, column 1"; "1\n[1 2]\n3", "line 2, column 4";
%!            "1\r\n2\r\n3 4", "line 3, column 3"};
%!   for i = 1:rows (cases)
%!     write_bytes (f, cases{i,1});
%!     [t, err] = loadledger (f, "Lines", true);
%!     assert (t, []);
%!     assert (regexp (err, ["^loadledger: " regexptranslate("escape", f) ": .* at " cases{i,2} "\\.$"]));
%!     check_error ("ledgerkit:parse", err, @loadledger, f, "Lines", true);
%!   endfor
%!   ## A whole document over several lines is not JSON Lines.
%!   write_bytes (f, "[1,\n2]");
%!   [t, err] = loadledger (f, "Lines", true);
%!   assert (err, ["loadledger: " f ": unexpected end of the text at line 1, column 4."]);
%!   assert (loadledger (f), {1; 2});
%!   ## UTF-16 is named, not guessed.
%!   write_bytes (f, [255 254 double("[\0]\0")]);
%!   [t, err] = loadledger (f);
%!   assert (err, ["loadledger: " f ": the text is UTF-16LE, not UTF-8 at line 1, column 1."]);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## A relative name is read from the current folder, never from the load
%! ## path; "~" stands for the home folder.
%! d = tempname ();
%! mkdir (d);
%! mkdir (fullfile (d, "sub"));
%! old = pwd ();
%! home = getenv ("HOME");
%! unwind_protect
%!   write_bytes (fullfile (d, "sub", "found.json"), "[1]");
%!   addpath (fullfile (d, "sub"));
%!   cd (d);
%!   [t, err] = loadledger ("found.json");
%!   assert (t, []);
%!   assert (strncmp (err, "loadledger: unable to open the file 'found.json'", 48));
%!   assert (loadledger (fullfile ("sub", "found.json")), {1});
%!   setenv ("HOME", d);
%!   assert (loadledger ("~/sub/found.json"), {1});
%! unwind_protect_cleanup
%!   setenv ("HOME", home);
%!   cd (old);
%!   rmpath (fullfile (d, "sub"));
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

## Wrong calls are raised, also with two outputs, before the file is opened:
## a wrong option is reported even for a file that does not exist.
%!error <Invalid call to loadledger> loadledger ()
%!error <loadledger: FILE must be a character row, not double> loadledger (1)
%!error <FILE must be a character row> loadledger (["ab"; "cd"])
%!error <each name in FILES must be a character row, not double> [t, e] = loadledger ({"a.json", 1})
%!error <FILE must be a character row, not struct> loadledger (struct ())
%!error <loadledger: unknown option 'Bogus'> loadledger ("/nonexistent/x.json", "Bogus", true)
%!error <loadledger: the option 'Comments' needs a value> loadledger ("/nonexistent/x.json", "comments")
%!error <loadledger: the option 'InfNaN' needs a value> [t, e] = loadledger ("/nonexistent/x.json", "Comments", 1, "INFNAN")
%!error <loadledger: the value of 'Comments' must be true or false> loadledger ("/nonexistent/x.json", "Comments", "yes")
%!error <must be true or false> loadledger ("/nonexistent/x.json", "Comments", [true, true])
%!error <must be true or false> loadledger ("/nonexistent/x.json", "InfNaN", NaN)
%!error <must be true or false> loadledger ("/nonexistent/x.json", "InfNaN", {true})
%!error <loadledger: an option name must be a character row, not double> loadledger ("/nonexistent/x.json", 1, true)
%!error <loadledger: unknown option ''> loadledger ("/nonexistent/x.json", "", true)
%!error <loadledger: the value of 'Lines' must be true or false> loadledger ("/nonexistent/x.json", "Lines", "yes")
%!error id=Octave:invalid-input-arg loadledger ("/nonexistent/x.json", "Pretty", true)
%!demo
%! ## A configuration file with comments, read and changed and written back.
%! f = [tempname() ".json"];
%! fid = fopen (f, "w");
%! fputs (fid, "{\n  // the port\n  \"port\": 8080,\n  \"hosts\": [\"a\", \"b\"]\n}\n");
%! fclose (fid);
%! t = loadledger (f, "Comments", true, "Integers", true)
%! t = ledgerset (t, "/port", int64 (8081));
%! saveledger (t, f, "Pretty", true);
%! type (f)
%! delete (f);
#endif
