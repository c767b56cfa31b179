// ledgerencode: the JSON text of a tree or an ordinary value.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "writer/keep_calls.h"
#include "writer/write_calls.h"

DEFUN_DLD (ledgerencode, args, ,
  "-*- texinfo -*-\n"
  "@deftypefn  {} {@var{text} =} ledgerencode (@var{value})\n"
  "@deftypefnx {} {@var{text} =} ledgerencode (@var{value}, @var{name}, @var{val}, @dots{})\n"
  "Return the JSON text of a tree or an ordinary value @var{value} as a\n"
  "character row.\n"
  "\n"
  "This is @code{saveledger} without a file: the text is made in memory and\n"
  "is exactly what @code{saveledger} would write, with the same values\n"
  "and the same options (@qcode{\"Pretty\"} or @qcode{\"PrettyPrint\"} for\n"
  "indented text, @qcode{\"Indent\"} for its width: 0 to 8 spaces or\n"
  "@qcode{\"\\t\"}, 4 by default; @qcode{\"Preserve\"} for @code{NaN},\n"
  "@code{Infinity} and @code{-Infinity} as words instead of @code{null} or\n"
  "@qcode{\"ConvertInfAndNaN\"} for the opposite; @qcode{\"Lines\"} for JSON\n"
  "Lines; @qcode{\"Keep\"}, @var{oldtext}, for the old text edited into\n"
  "@var{value}'s, every untouched byte kept, as @code{saveledger}'s\n"
  "@qcode{\"Keep\"} edits a file; @qcode{\"WholeNumbers\"}, @qcode{\"point\"} or @qcode{\"plain\"}, for\n"
  "whole doubles as @code{1.0} or @code{1}; @qcode{\"SortKeys\"} for the\n"
  "members of objects in the order of their keys; @qcode{\"Canonical\"} for\n"
  "canonical JSON (RFC 8785); names in any case; @code{help saveledger}\n"
  "says more of each).  Text\n"
  "is written as its bytes, taken as UTF-8, and @code{ledgerdecode} reads\n"
  "@var{text} of a tree back to an equal tree.\n"
  "\n"
  "An ordinary value is written as @code{ledgertree} lays it out, as\n"
  "@code{jsonencode} does: a structure is an object of its fields, a\n"
  "structure array an array of objects, a matrix nested arrays by rows\n"
  "(@code{[1 2; 3 4]} is @code{[[1.0,2.0],[3.0,4.0]]}), a character matrix\n"
  "an array of its rows, a @code{containers.Map} an object; the text is\n"
  "that of @code{ledgertree (@var{value})} written, but no tree is made.\n"
  "A tree in it, or a tree given whole, is written as it stands.\n"
  "\n"
  "With @qcode{\"Lines\"}, @var{value} is a cell array (or a value that\n"
  "@code{ledgertree} makes an array of, such as a structure array) and each\n"
  "element is one compact document on a line of its own, each line ending\n"
  "in a line feed; an empty cell gives empty text.\n"
  "\n"
  "A value that cannot be written as JSON raises an error with the\n"
  "identifier @qcode{\"ledgerkit:tree\"} that says what is wrong and where (a\n"
  "JSON Pointer such as @code{/servers/2/port}): @code{ledgertree}'s error\n"
  "for an ordinary value, the writer's for a tree that cannot be written\n"
  "exactly as it stands.\n"
  "\n"
  "Examples:\n"
  "\n"
  "@example\n"
  "@group\n"
  "ledgerencode (ledgerdecode ('@{\"id\": 9007199254740993, \"x\": 1, \"x\": 0.1@}'))\n"
  "  @result{} @{\"id\":9007199254740993,\"x\":1.0,\"x\":0.1@}\n"
  "ledgerencode (@{NaN; \"a\"@}, \"Preserve\", true)\n"
  "  @result{} [NaN,\"a\"]\n"
  "ledgerencode (struct (\"keys\", @{@{\"a\"@}@}, \"values\", @{@{[]@}@}), \"Pretty\", true)\n"
  "  @result{} @{\n"
  "      \"a\": []\n"
  "  @}\n"
  "ledgerencode ([1 2; 3 4], \"WholeNumbers\", \"plain\")\n"
  "  @result{} [[1,2],[3,4]]\n"
  "ledgerencode (struct (\"b\", 1e21, \"a\", -0), \"Canonical\", true)\n"
  "  @result{} @{\"a\":0,\"b\":1e+21@}\n"
  "ledgerencode (@{1; \"a\"@}, \"Lines\", true)\n"
  "  @result{} 1.0\n"
  "     \"a\"\n"
  "ledgerencode (struct (\"m\", [1 2; 3 4], \"id\", @{int64(2)^62, \"x\"@}))\n"
  "  @result{} [@{\"m\":[[1.0,2.0],[3.0,4.0]],\"id\":4611686018427387904@},\n"
  "     @{\"m\":[[1.0,2.0],[3.0,4.0]],\"id\":\"x\"@}]\n"
  "@end group\n"
  "@end example\n"
  "\n"
  "@seealso{saveledger, ledgertree, ledgerdecode, loadledger, jsonencode}\n"
  "@end deftypefn")
{
  const char *who = "ledgerencode";
  if (args.length () < 1)
    print_usage ();
  const ledger::settings s
    = args.length () == 1 ? ledger::settings ()
      : ledger::read_options (who, ledger::to_write, args, 1);
  ledger::json_writer w (s, who, true);
  if (s.keep)
    {
      const charNDArray old = ledger::chars_of (s.keep_text);
      ledger::keep_text (who, args(0), std::string_view (old.data (),
                                                         old.numel ()),
                         s, "OLDTEXT: ", w.output);
    }
  else
    ledger::render (w, args(0), s.lines);
  return octave_value_list (ledger::text_of (w));
}

// Tests, run by the interpreter's test function.
/*
%!test
%! ## Compact, pretty and preserved text; top-level values of every kind.
%! t = struct ("keys", {{"a"; "b"; 2; true}},
%!             "values", {{{1; "x"}; struct([]); -Inf; uint8(7)}});
%! cases = {
%!   {},                  '{"a":[1.0,"x"],"b":null,"2":null,"true":7}'
%!   {"Preserve", true},  '{"a":[1.0,"x"],"b":null,"2":-Infinity,"true":7}'
%!   {"pretty", 1},       "{\n    \"a\": [\n        1.0,\n        \"x\"\n    ],\n    \"b\": null,\n    \"2\": null,\n    \"true\": 7\n}"
%! };
%! for i = 1:rows (cases)
%!   text = ledgerencode (t, cases{i,1}{:});
%!   assert (text, cases{i,2});
%!   assert (class (text), "char");
%!   assert (rows (text), 1);
%! endfor
%! scalars = {
%!   5,            "5.0"
%!   "",           '""'
%!   struct([]),   "null"
%!   {},           "[]"
%!   intmin("int64"), "-9223372036854775808"
%!   false,        "false"
%! };
%! for i = 1:rows (scalars)
%!   assert (ledgerencode (scalars{i,1}), scalars{i,2});
%!   assert (ledgerencode (scalars{i,1}, "Pretty", true), scalars{i,2});
%! endfor
%! assert (ledgerencode ([1 2], "Pretty", true), "[\n    1.0,\n    2.0\n]");

%!test
%! ## Ordinary values are written as ledgertree lays them out: a matrix by
%! ## rows.  A matrix inside an object node is a tree's, in column order.
%! s = struct ("id", {1, 2}, "m", {[1 2; 3 4], "ab"});
%! cases = {
%!   [1 2; 3 4],                   "[[1.0,2.0],[3.0,4.0]]"
%!   ["ab"; "cd"],                 '["ab","cd"]'
%!   s,                            '[{"id":1.0,"m":[[1.0,2.0],[3.0,4.0]]},{"id":2.0,"m":"ab"}]'
%!   {int8([1 2; 3 4]), true(1, 2)}, "[[[1,2],[3,4]],[true,true]]"
%!   struct("t", struct("keys", {{"m"}}, "values", {{[1 2; 3 4]}})), '{"t":{"m":[1.0,3.0,2.0,4.0]}}'
%!   containers.Map({"b", "a"}, {[1 2], "x"}), '{"a":"x","b":[1.0,2.0]}'
%! };
%! for i = 1:rows (cases)
%!   assert (ledgerencode (cases{i,1}), cases{i,2});
%! endfor
%! assert (ledgerencode (s(1), "Pretty", true),
%!         sprintf ('{\n    "id": 1.0,\n    "m": [\n        [\n            1.0,\n            2.0\n        ],\n        [\n            3.0,\n            4.0\n        ]\n    ]\n}'));
%! assert (ledgerencode (s, "Lines", true),
%!         sprintf ('{"id":1.0,"m":[[1.0,2.0],[3.0,4.0]]}\n{"id":2.0,"m":"ab"}\n'));

%!test
%! ## Bytes come back unchanged, including ones that are not UTF-8 and the
%! ## zero byte (escaped).
%! s = char ([195 169 240 159 152 128 255 0 10 127]);
%! assert (double (ledgerencode (s)),
%!         double (['"' char([195 169 240 159 152 128 255]) '\u0000\n' char(127) '"']));
%! assert (ledgerdecode (ledgerencode ({s})), {s});

%!test
%! ## Doubles round trip exactly; a tree read back is the same tree.
%! rand ("seed", 42);
%! x = rand (200, 1) .* 10 .^ randi ([-300, 300], 200, 1);
%! x = [x; -x; 0.1; 1/3; 5e-324; realmax; realmin; 2^53; 1e21; 1e-7];
%! t = num2cell (x);
%! assert (ledgerdecode (ledgerencode (t)), t);
%! u = ledgerdecode ('{"a":{"b":[[],{},null,"",0.5]},"a":-9007199254740993}');
%! assert (ledgerdecode (ledgerencode (u)), u);
%! assert (ledgerdecode (ledgerencode (u, "Pretty", true)), u);

%!test
%! ## Preserved non-finite numbers read back with "InfNaN".
%! t = {NaN; Inf; -Inf};
%! assert (ledgerdecode (ledgerencode (t, "Preserve", true), "InfNaN", true), t);

%!test
%! ## The text never touches a file, also when the tree is refused.
%! old = getenv ("TMPDIR");
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   setenv ("TMPDIR", d);
%!   ledgerencode ({1, "a"});
%!   try
%!     ledgerencode (struct ("keys", 1, "values", 2));
%!   end_try_catch
%!   assert (setdiff ({dir(d).name}, {".", ".."}), cell (1, 0));
%! unwind_protect_cleanup
%!   setenv ("TMPDIR", old);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!test
%! ## JSON Lines: each element of the cell, in column order, one compact
%! ## document on its own line, each line ending in a line feed.
%! o = struct ("keys", {{"a"; "b"}}, "values", {{{1; "x\ny"}; struct([])}});
%! cases = {
%!   {1, "a"; o, {}},              ['1.0\n{"a":[1.0,"x\\ny"],"b":null}\n"a"\n[]\n']
%!   {struct([]), NaN, [1 2]},     'null\nnull\n[1.0,2.0]\n'
%!   {{{}}},                       '[[]]\n'
%!   {""},                         '""\n'
%!   cell(0, 1),                   ''
%!   cell(3, 0),                   ''
%! };
%! for i = 1:rows (cases)
%!   text = ledgerencode (cases{i,1}, "Lines", true);
%!   assert (text, sprintf (cases{i,2}));
%!   ## the same as a loop over the elements
%!   each = cellfun (@(e) [ledgerencode(e) "\n"], cases{i,1}(:), "uniformoutput", false);
%!   assert (text, [sprintf(""), each{:}]);
%! endfor
%! assert (ledgerencode ({NaN; -Inf}, "Lines", true, "Preserve", true),
%!         sprintf ("NaN\n-Infinity\n"));
%! assert (ledgerencode ({NaN}, "lines", 1, "ConvertInfAndNaN", false), sprintf ("NaN\n"));
%! assert (ledgerencode ({1}, "Lines", false), "[1.0]");

%!test
%! ## A fault names the line and the place in its document, in a tree and
%! ## in an ordinary value alike.
%! o = struct ("keys", {{"a"}}, "values", {{@sin}});
%! tree = "a 1x1 function_handle cannot be written as JSON ";
%! cases = {
%!   {o},            [tree "(at /a in line 1)."]
%!   {1; 2; {1, o}}, [tree "(at /1/a in line 3)."]
%!   {1, @sin, 3},   [tree "(at the top of line 2)."]
%! };
%! for i = 1:rows (cases)
%!   try
%!     ledgerencode (cases{i,1}, "Lines", true);
%!     error ("no error");
%!   catch err
%!     assert (err.identifier, "ledgerkit:tree");
%!     assert (err.message, ["ledgerencode: " cases{i,2}]);
%!   end_try_catch
%! endfor

%!test
%! ## MATLAB's option names.
%! assert (ledgerencode ({1}, "PrettyPrint", true), "[\n    1.0\n]");
%! assert (ledgerencode ({Inf}, "ConvertInfAndNaN", false), "[Infinity]");
%! assert (ledgerencode ({Inf}, "ConvertInfAndNaN", true), "[null]");
%! assert (ledgerencode ({Inf}, "ConvertInfAndNaN", sparse (false)), "[Infinity]");
%! assert (ledgerencode ({Inf}, "ConvertInfAndNaN", false, "Preserve", false), "[null]");

%!error <ledgerencode: with JSON Lines the tree must be a cell array of documents, not a 1x1 struct\.> ledgerencode (struct ("keys", {{}}, "values", {{}}), "Lines", true)
%!error <ledgerencode: the options 'Pretty' and 'Lines' cannot be used together> ledgerencode ({}, "Lines", true, "Pretty", true)
%!error <ledgerencode: the options 'Pretty' and 'Lines' cannot be used together> ledgerencode ({}, "PrettyPrint", 1, "lines", 1)
%!test
%! ## "Keep": the old text, comments and number texts kept, one value
%! ## changed; a value equal to the old one leaves its text.
%! old = sprintf ('{\n  "retries": 3, // of a\n  "rate": 1.50,\n  "max": 1e3\n}');
%! t = ledgerdecode (old, "Comments", true);
%! assert (ledgerencode (ledgerset (t, "/retries", 5), "Keep", old),
%!         strrep (old, "3,", "5,"));
%! assert (ledgerencode (ledgerset (t, "/rate", 1.5), "Keep", old), old);
%! assert (ledgerencode (ledgerset (t, "/max", 2e4), "Keep", old),
%!         strrep (old, "1e3", "2e4"));

%!error <Invalid call to ledgerencode> ledgerencode ()
%!error <ledgerencode: unknown option 'InfNaN'> ledgerencode ({}, "InfNaN", true)
%!error <ledgerencode: the option 'Pretty' needs a value> ledgerencode ({}, "PRETTY")
%!error <ledgerencode: the value of 'Preserve' must be true or false> ledgerencode ({}, "Preserve", "no")
%!error <^ledgerencode: an object has more values than keys \(keys: 1, values: 2\) \(at /x\)\.$> ledgerencode (struct ("x", struct ("keys", {{"a"}}, "values", {{1, 2}})))
%!error <^ledgerencode: a complex number with the imaginary part 1 cannot be written \(at /1\)\.$> ledgerencode ({1, 1i})
%!error <^ledgerencode: a 2x2 char array is not one row of text \(at /a\)\.$> ledgerencode (struct ("keys", {{"a"}}, "values", {{["ab"; "cd"]}}))
%!demo
%! ## Doubles come back exactly; a tree keeps what ordinary values cannot.
%! ledgerencode (struct ("x", 0.1 + 0.2, "n", {{}}))
%! ledgerencode (ledgerdecode ('{"a": 1, "a": [null, {}]}'))
%! ledgerencode (struct ("b", 1, "a", [1 2]), "Pretty", true, "SortKeys", true)
%! ## An old text edited: its comment and layout stay.
%! ledgerencode (struct ("port", 9090, "debug", true), "Keep", sprintf ('{\n  "port": 8080 // main\n}'))
*/
