// ledgerdecode: read JSON text in memory into a tree, or with "Plain" into
// ordinary values.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/help_texts.h"
#include "reader/read_calls.h"

// Defines the ledgerdecode builtin, which checks that its first argument is a character row, or an
// empty two-dimensional character array, and reads the remaining arguments as name/value options.
// It then passes a byte view of the text, the options and nargout to exactly one of three readers.
// Select goes to read_selected, Plain to read_with over plain_parser, and everything else to
// read_with over json_parser, which builds a tree. The text is never copied. The chars array that
// owns the bytes lives until the chosen reader returns, so the view stays valid for the whole
// read. The tests in the disabled block are run by the interpreter's test function, not compiled.
DEFUN_DLD (ledgerdecode, args, nargout,
  "-*- texinfo -*-\n"
  "@deftypefn  {} {@var{tree} =} ledgerdecode (@var{text})\n"
  "@deftypefnx {} {@var{tree} =} ledgerdecode (@var{text}, @var{name}, @var{value}, @dots{})\n"
  "@deftypefnx {} {[@var{tree}, @var{errmsg}] =} ledgerdecode (@dots{})\n"
  "Read the JSON text @var{text}, a character row, into a tree that keeps\n"
  "the kind of every value.\n"
  "\n"
  "This is @code{loadledger} for text already in memory, for example what\n"
  "@code{webread} or @code{fileread} returns.  The characters of @var{text}\n"
  "are taken as UTF-8 bytes.  The tree has the same form:\n"
  "\n"
  LEDGER_HELP_TREE_FORM
  "\n"
  "The options are name/value pairs after @var{text}, their names in any\n"
  "case, each value anything with a logical value; all are false by default.\n"
  "\n"
  "@table @asis\n"
  LEDGER_HELP_GRAMMAR_OPTIONS
  "\n"
  "@item @qcode{\"Lines\"}\n"
  "Read JSON Lines, one value per line: @var{tree} is then an n-by-1 cell\n"
  "array of trees, one for each line that holds a value.  Lines end in a\n"
  "line feed (a @qcode{\"\\r\\n\"} ending and a last line without one are\n"
  "fine); a line of only blanks, and with @qcode{\"Comments\"} of only\n"
  "comments, holds no value; each line is read as a text of its own, with\n"
  "the other options; an empty text gives a 0-by-1 cell.  A fault names\n"
  "its line and column in the whole text.\n"
  "\n"
  "@item @qcode{\"Plain\"}\n"
  "Read the text into the ordinary values that @code{ledgerplain} makes of\n"
  "its tree (structs, numeric and logical arrays, cells, as\n"
  "@code{jsondecode} gives them), straight from the text with no tree\n"
  "between: @code{ledgerdecode (@var{text}, \"Plain\", true)} is\n"
  "@code{ledgerplain (ledgerdecode (@var{text}))}, made faster and in less\n"
  "memory.  With @qcode{\"Lines\"} @var{tree} is a column cell of the values\n"
  "of the lines, each line's value made on its own.\n"
  "\n"
  "@item @qcode{\"makeValidName\"}\n"
  "With @qcode{\"Plain\"}, make each key that is no valid name one as\n"
  "@code{matlab.lang.makeValidName} does, as @code{jsondecode} does by\n"
  "default (@code{\"a b\"} becomes @code{aB}, @code{\"1x\"} @code{x1x}); keys\n"
  "that then make the same name are one field, the last member kept.\n"
  "Without it keys are field names exactly as written.\n"
  "\n"
  "@item @qcode{\"ReplacementStyle\"}\n"
  "With @qcode{\"makeValidName\"}: what stands for a character no name may\n"
  "hold, @qcode{\"underscore\"} (the default), @qcode{\"delete\"} or\n"
  "@qcode{\"hex\"}, as for @code{matlab.lang.makeValidName}.\n"
  "\n"
  "@item @qcode{\"Prefix\"}\n"
  "With @qcode{\"makeValidName\"}: what is put before a key that does not\n"
  "start with a letter, @qcode{\"x\"} by default.\n"
  "\n"
  "@item @qcode{\"Select\"}\n"
  "A query (a character row, as @code{ledgerquery} takes it): @var{tree}\n"
  "is then @code{ledgerquery (ledgerdecode (@var{text}), @var{query})}, the\n"
  "n-by-1 cell of the values selected, and with @qcode{\"Plain\"}\n"
  "@code{ledgerplain} of that cell.  Only what the query may select or look\n"
  "at is made; the rest of the text is checked as a whole read checks it,\n"
  "so a fault anywhere is still reported with its place.  With\n"
  "@qcode{\"Lines\"} the query runs over the array of the lines' values\n"
  "(@code{$[*].name}).  Not with @qcode{\"makeValidName\"}.\n"
  "@end table\n"
  "\n"
  "@code{ledgerdecode (@var{text}, \"Plain\", true, \"makeValidName\", true)}\n"
  "can stand for @code{jsondecode (@var{text})}; it differs only where\n"
  "@code{jsondecode} loses something: integers beyond 2^53 stay exact\n"
  "(@code{int64} or @code{uint64}), every double is the correctly rounded\n"
  "one, and of a repeated key the last member is kept.\n"
  "\n"
  "A fault in the text raises an error with the identifier\n"
  "@qcode{\"ledgerkit:parse\"} that names the fault and its place, for example\n"
  "@code{ledgerdecode: unexpected end of the text at line 1, column 2.}.\n"
  "With two outputs nothing is raised: @var{tree} is then @code{[]} and\n"
  "@var{errmsg} the message, which is empty on success.\n"
  "\n"
  "Examples:\n"
  "\n"
  "@example\n"
  "@group\n"
  "t = ledgerdecode ('@{\"id\": 9007199254740993, \"id\": null@}');\n"
  "t.keys\n"
  "  @result{} @{ [1,1] = id\n"
  "       [2,1] = id @}\n"
  "class (t.values@{1@})\n"
  "  @result{} uint64\n"
  "ledgerdecode (\"[1, 2,]\", \"TrailingCommas\", true)\n"
  "  @result{} @{ [1,1] = 1\n"
  "       [2,1] = 2 @}\n"
  "ledgerdecode (sprintf (\"1\\n\\n[2]\\n\"), \"Lines\", true)\n"
  "  @result{} @{ [1,1] = 1\n"
  "       [2,1] = @{ [1,1] = 2 @} @}\n"
  "p = ledgerdecode ('@{\"m\": [[1, 2], [3, 4]], \"id\": 9007199254740993@}', \"Plain\", true)\n"
  "  @result{} p =\n"
  "       scalar structure containing the fields:\n"
  "         m =\n"
  "            1   2\n"
  "            3   4\n"
  "         id = 9007199254740993\n"
  "[t, err] = ledgerdecode (\"[1 2]\")\n"
  "  @result{} t = [](0x0)\n"
  "  @result{} err = ledgerdecode: missing ',' or ']' in an array at line 1, column 4.\n"
  "@end group\n"
  "@end example\n"
  "\n"
  "@seealso{loadledger, ledgerencode, saveledger, ledgerquery, jsondecode}\n"
  "@end deftypefn")
{
  const char *who = "ledgerdecode";
  // With no argument at all, print_usage raises "Invalid call to ledgerdecode", as the first error
  // test expects, so args(0) below is only reached when it exists.
  if (args.length () < 1)
    print_usage ();
  // The argument is taken by reference because chars_of below borrows its storage; a copy here
  // would still share the data, but the reference makes the borrowing plain.
  const octave_value& arg = args(0);
  // The text is borrowed from the argument, not copied; an empty text is
  // empty whatever its size, 3-by-0 as 0-by-3.
  charNDArray chars;
  if (ledger::is_text_row (arg))
    chars = ledger::chars_of (arg);
  else if (! (arg.is_string () && arg.isempty () && arg.ndims () == 2))
    ledger::argument_error (who, "TEXT must be a character row, not "
                                 + ledger::argument_kind (arg));
  // Options are parsed only after the text has passed its check, so a call with a bad text and a
  // bad option reports the text. Each option value must have a logical value: a sparse or integer
  // true is accepted, while "on", complex (1, 1) or a two-element sparse array raises "the value
  // of '...' must be true or false". A name with no value raises "needs a value". Every option
  // left out is false.
  const ledger::settings options = ledger::reading_settings (who, args);
  // The view covers all numel bytes of the character array, which are taken as UTF-8 with no
  // conversion. Bytes such as 255 or a stray 192 128 pass through to the reader unchanged, and the
  // view for an empty text has length 0.
  const std::string_view doc (chars.data (), chars.numel ());
  // Select is tested before Plain on purpose: read_selected handles Select together with Plain,
  // giving ledgerplain of the selected cell. With Plain tested first, a query given with Plain
  // would be ignored and the whole text built. Here nargout, as for the other readers, decides
  // whether a fault raises "ledgerkit:parse" or comes back as the second output with [] for the
  // first.
  if (options.selecting)
    return ledger::read_selected (who, doc, options, nargout);
  // Plain builds structs, numeric, logical and cell arrays straight from the text with no tree in
  // between. The help text says its result equals ledgerplain of the tree read, so this branch and
  // the json_parser one must stay in step.
  if (options.plain)
    return ledger::read_with<ledger::plain_parser> (who, doc, options,
                                                    nargout);
  // The default reader builds a tree: objects as keys/values structs in text order, with repeated
  // keys kept. Integers beyond 2^53 become int64 or uint64, as the second test traces:
  // "9007199254740993" gives uint64(2^53) + 1, while "9007199254740992" stays a double.
  return ledger::read_with<ledger::json_parser> (who, doc, options, nargout);
}

// Tests, run by the interpreter's test function.
#if 0
%!test
%! ## The kinds of values and their shapes.
%! t = ledgerdecode (['{"id": 7, "tags": ["a", 2.5], "id": 9007199254740993,' ...
%!                    ' "ok": true, "none": null, "empty": {}, "list": []}']);
%! assert (fieldnames (t), {"keys"; "values"});
%! assert (t.keys, {"id"; "tags"; "id"; "ok"; "none"; "empty"; "list"});
%! v = t.values;
%! assert (v{1}, 7);
%! assert (v{2}, {"a"; 2.5});
%! assert (v{3}, uint64 (2^53) + 1);
%! assert (v{4}, true);
%! assert (class (v{5}), "struct");
%! assert (size (v{5}), [0, 0]);
%! assert (isempty (fieldnames (v{5})));
%! assert (v{6}, struct ("keys", {cell(0, 1)}, "values", {cell(0, 1)}));
%! assert (v{7}, cell (0, 1));

%!test
%! ## Integers keep their class only beyond 2^53.
%! cases = {
%!   "9007199254740992",     9007199254740992
%!   "9007199254740993",     uint64(2^53) + 1
%!   "-9007199254740993",    -int64(2^53) - 1
%!   "-9223372036854775808", intmin("int64")
%!   "18446744073709551616", 18446744073709551616
%!   "9007199254740993.0",   9007199254740992
%! };
%! for i = 1:rows (cases)
%!   t = ledgerdecode (cases{i,1});
%!   assert (class (t), class (cases{i,2}), cases{i,1});
%!   assert (t, cases{i,2}, cases{i,1});
%! endfor

%!test
%! ## A read starts with the short keys, null and empty containers that the
%! ## last one left: values given out before stay as they were, a fault
%! ## leaves nothing behind, and more keys than are kept still come out.
%! doc = '{"id":1,"tags":["x"],"n":null,"e":{},"f":[]}';
%! a = ledgerdecode (doc);
%! a.keys{1}(1) = "X";
%! a.values{3}(1).k = 1;
%! a.values{4}.keys{end+1} = "k";
%! a.values{5}{end+1} = 2;
%! b = ledgerdecode (doc);
%! assert (b.keys, {"id"; "tags"; "n"; "e"; "f"});
%! assert (size (b.values{3}), [0, 0]);
%! assert (b.values{4}, struct ("keys", {cell(0, 1)}, "values", {cell(0, 1)}));
%! assert (b.values{5}, cell (0, 1));
%! [t, err] = ledgerdecode ('{"id":[1,{"tags":[2,');
%! assert (isempty (t) && ! isempty (err));
%! assert (ledgerdecode ('[3,{"id":4}]'), {3; struct("keys", {{"id"}}, "values", {{4}})});
%! many = sprintf ('"k%d":%d,', [1:5000; 1:5000]);
%! t = ledgerdecode (["{" many(1:end-1) "}"]);
%! assert (t.keys, arrayfun (@(i) sprintf ("k%d", i), (1:5000)(:), "UniformOutput", false));
%! assert (ledgerdecode (doc), b);

%!test
%! ## Text is UTF-8 bytes both ways: escapes give UTF-8, other bytes pass.
%! assert (double (ledgerdecode ('"\u00e9\ud83d\ude00"')),
%!         [195 169 240 159 152 128]);
%! assert (double (ledgerdecode (char ([34 255 192 128 34]))), [255 192 128]);
%! assert (ledgerdecode ('""'), "");

%!test
%! ## Options, whatever the case of their names, with any logical value.
%! cases = {
%!   "[1, // one\n 2]",   "Comments",       {1; 2}
%!   "/* c */ true",      "COMMENTS",       true
%!   "[1, 2, ]",          "TrailingCommas", {1; 2}
%!   '{"a": [],}',        "trailingCommas", struct("keys", {{"a"}}, "values", {{cell(0, 1)}})
%!   "[NaN, Infinity, -Inf]", "InfNaN",     {NaN; Inf; -Inf}
%! };
%! for i = 1:rows (cases)
%!   [t, err] = ledgerdecode (cases{i,1});
%!   assert (t, []);
%!   assert (! isempty (err));
%!   for on = {true, 1, uint8(1), -3}
%!     assert (ledgerdecode (cases{i,1}, cases{i,2}, on{1}), cases{i,3});
%!   endfor
%!   [t, err] = ledgerdecode (cases{i,1}, cases{i,2}, 0);
%!   assert (t, []);
%! endfor
%! ## All three at once, and each call on its own: nothing carries over.
%! assert (ledgerdecode ("[NaN, /**/ 1,]", "infnan", 1, "comments", 1,
%!                       "trailingcommas", 1), {NaN; 1});
%! [t, err] = ledgerdecode ("[NaN]");
%! assert (err, "ledgerdecode: invalid value at line 1, column 2.");

%!test
%! ## Faults: raised with the identifier, or returned with two outputs.
%! cases = {
%!   "[",          "unexpected end of the text at line 1, column 2."
%!   "",           "the text holds no value at line 1, column 1."
%!   "[1 2]",      "missing ',' or ']' in an array at line 1, column 4."
%!   "{\n  \"a\": 1\n    \"b\": 2\n}", "missing ',' or '}' in an object at line 3, column 5."
%!   "[1,]",       "trailing commas are not allowed at line 1, column 4."
%!   "true // c",  "comments are not allowed at line 1, column 6."
%! };
%! for i = 1:rows (cases)
%!   msg = ["ledgerdecode: " cases{i,2}];
%!   try
%!     ledgerdecode (cases{i,1});
%!     error ("no error was raised");
%!   catch err
%!     assert (err.identifier, "ledgerkit:parse");
%!     assert (err.message, msg);
%!   end_try_catch
%!   [t, e] = ledgerdecode (cases{i,1});
%!   assert (t, []);
%!   assert (e, msg);
%! endfor
%! [t, e] = ledgerdecode ("null");
%! assert (e, "");
%! assert (ischar (e));

%!test
%! ## The common call, read straight by the module, gives exactly what the
%! ## checked way gives (taken here by naming an option), on many texts.
%! texts = {"", " ", "1", "[1, 2.5, \"x\"]", "{\"a\": {}, \"a\": []}", "null", ...
%!          "[1 2]", "{", "\"\\u00e9\"", "tru", "[NaN]", "// c\n1", "1 2", ...
%!          char([34 255 34]), char([239 187 191 49]), char([255 254 49 0]), ...
%!          char(zeros (1, 0)), ["[" repmat("[", 1, 70)]};
%! for i = 1:numel (texts)
%!   [t1, e1] = ledgerdecode (texts{i});
%!   [t2, e2] = ledgerdecode (texts{i}, "Comments", false);
%!   assert (isequaln (t1, t2) && strcmp (e1, e2) && ischar (e1), texts{i});
%! endfor
%! ## A 0-by-N and an N-by-0 character array are both the empty text.
%! msg = "ledgerdecode: the text holds no value at line 1, column 1.";
%! for empty = {"", char(zeros (1, 0)), char(zeros (0, 3)), char(zeros (3, 0))}
%!   [t, e] = ledgerdecode (empty{1});
%!   assert (e, msg);
%! endfor

%!test
%! ## JSON Lines: one tree per line that holds a value, in an n-by-1 cell.
%! assert (ledgerdecode ("1\n\n[2]\r\n\"x\"", "Lines", true), {1; {2}; "x"});
%! assert (ledgerdecode ("", "Lines", true), cell (0, 1));
%! assert (ledgerdecode ("\n\r\n", "Lines", true), cell (0, 1));
%! assert (ledgerdecode ("1\n2\n", "Lines", false, "lines", true), {1; 2});
%! assert (ledgerdecode ("[1,]\n/* c */\nInf", "Lines", true, "Comments", true,
%!                       "TrailingCommas", true, "InfNaN", true), {{1}; Inf});
%! cases = {
%!   "{]\n1\n2",     "missing object key at line 1, column 2."
%!   "1\n[1,,2]\n2", "invalid value at line 2, column 4."
%!   "1\r\n2\r\n3x", "unexpected text after the value at line 3, column 2."
%!   "1\n2 // c\n",  "comments are not allowed at line 2, column 3."
%! };
%! for i = 1:rows (cases)
%!   msg = ["ledgerdecode: " cases{i,2}];
%!   [t, e] = ledgerdecode (cases{i,1}, "Lines", true);
%!   assert (t, []);
%!   assert (e, msg);
%!   try
%!     ledgerdecode (cases{i,1}, "Lines", true);
%!     error ("no error was raised");
%!   catch err
%!     assert (err.identifier, "ledgerkit:parse");
%!     assert (err.message, msg);
%!   end_try_catch
%! endfor

%!test
%! ## Option values are made plain logical values before any module sees
%! ## them: a sparse or an integer true will do.
%! assert (ledgerdecode ("[1,]", "TrailingCommas", sparse (true)), {1});
%! assert (ledgerdecode ("1\n2", "Lines", int8 (1)), {1; 2});
%! assert (ledgerdecode ("[1,]", "TrailingCommas", sparse (1)), {1});

%!error <Invalid call to ledgerdecode> ledgerdecode ()
%!error <ledgerdecode: unknown option ''> ledgerdecode ("[]", "", true)
%!error <ledgerdecode: an option name must be a character row, not a 2x1 char array> ledgerdecode ("[]", ["a"; "b"], true)
%!error <the value of 'Lines' must be true or false> ledgerdecode ("[]", "Lines", sparse ([true true]))
%!error <the value of 'Comments' must be true or false> ledgerdecode ("[]", "Comments", complex (1, 1))
%!error <TEXT must be a character row, not a 1x2x2 char array> ledgerdecode (repmat ("a", [1 2 2]))
%!error <TEXT must be a character row, not a 2x1 char array> ledgerdecode (["1"; "2"])
%!error <ledgerdecode: TEXT must be a character row, not double> ledgerdecode (5)
%!error <TEXT must be a character row, not a 2x2 char array> ledgerdecode (["[1"; "2]"])
%!error <TEXT must be a character row, not cell> [t, e] = ledgerdecode ({"[]"})
%!error <ledgerdecode: unknown option 'Pretty'> ledgerdecode ("[]", "Pretty", true)
%!error <ledgerdecode: the option 'Comments' needs a value> ledgerdecode ("[]", "comments")
%!error <ledgerdecode: the value of 'TrailingCommas' must be true or false> ledgerdecode ("[]", "TrailingCommas", "on")
%!demo
%! ## What jsondecode loses and a tree keeps: a repeated key, an ID beyond
%! ## 2^53, null beside [] and {}.
%! t = ledgerdecode ('{"id": 9007199254740993, "id": null, "tags": [], "meta": {}}');
%! t.keys
%! class (t.values{1})
%! p = ledgerdecode ('{"m": [[1, 2], [3, 4]], "ok": true}', "Plain", true)
#endif
