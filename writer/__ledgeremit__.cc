// __ledgeremit__: write a tree of interpreter values to a file as JSON, with
// every double as its correctly rounded decimal digits at the fewest count
// that reads back as the same double.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

// PKG_ADD: autoload ("__ledgertreetext__", "__ledgeremit__.oct");

#include <octave/oct.h>

#include <string>

#include "core/replace_file.h"
#include "writer/write_calls.h"

// The name of a file: the caller's text, as a number or a matrix of
// several rows would name some other file.
static std::string
file_name (const octave_value& file, const char *who)
{
  const dim_vector dv = file.dims ();
  if (! file.is_string () || dv.ndims () > 2 || dv(0) > 1)
    error ("%s: FILE must be a character vector.", who);
  return file.string_value ();
}

DEFUN_DLD (__ledgeremit__, args, nargout,
  "-*- texinfo -*-\n"
  "  @deftypefn {ledgerkit} {@var{errmsg} =} __ledgeremit__ "
  "(@var{tree}, @var{file}, @var{pretty}, @var{preserve})\n"
  "\n"
  "\n"
  "Write a tree of JSON values to a file.\n"
  "\n"
  "@var{tree} has the form @qcode{__ledgerscan__} returns: an object is a "
  "scalar structure with the fields @qcode{keys} and @qcode{values}, the keys "
  "text, numbers or logical values; an array a cell array; text a character "
  "row; a number or logical value a scalar, a vector of them an array; and "
  "@qcode{null} a 0-by-0 structure array with no fields.  @var{pretty} "
  "indents by four spaces, @var{preserve} writes @code{NaN} and @code{Inf} "
  "rather than @qcode{null}.  The file is replaced as a whole, as "
  "@qcode{saveledger} with @qcode{\"Sync\"} false replaces it: it holds "
  "its old text until the new one is written whole.  @var{errmsg} is "
  "empty, or names the file that could not be written.\n"
  "\n"
  "This is a helper IO function for the @qcode{saveledger} method.  "
  "Do NOT call it directly.\n"
  "\n"
  "@end deftypefn")
{
  if (args.length () != 4)
    error ("__ledgeremit__: four input arguments are required.");
  const bool pretty = args(2).bool_value ();
  const bool preserve = args(3).bool_value ();

  ledger::settings s;
  s.pretty = pretty;
  s.preserve = preserve;
  ledger::json_writer w (s, "__ledgeremit__");
  ledger::render (w, args(0), false);
  const std::string name = file_name (args(1), "__ledgeremit__");

  // The file is replaced as saveledger replaces it, so that it holds its
  // old text or the whole new one whatever happens to the process; but not
  // forced to the disk, which would cost the calls that time the writer
  // more than the writing.  A fault keeps this entry's words: whether the
  // file could be opened, without the system's reason.
  std::string errmsg = ledger::replace_file (name, w.output.data (),
                                             w.output.size (), false);
  if (errmsg.compare (0, 15, "unable to open ") == 0)
    errmsg = "unable to open the file '" + name + "' for writing.";
  else if (! errmsg.empty ())
    errmsg = "unable to write the file '" + name + "'.";

  if (nargout < 1)
    return octave_value_list ();
  return octave_value_list (octave_value (errmsg, '\''));
}

DEFUN_DLD (__ledgertreetext__, args, ,
  "-*- texinfo -*-\n"
  "  @deftypefn {ledgerkit} {@var{text} =} __ledgertreetext__ "
  "(@var{tree}, @var{name}, @var{setting}, @dots{})\n"
  "\n"
  "Return the JSON text of a tree as @qcode{__ledgeremit__} writes it to a "
  "file (a numeric array a flat array of its elements), with the options "
  "of @qcode{ledgerencode}.\n"
  "\n"
  "This is a helper function for the tests.  Do NOT call it directly.\n"
  "\n"
  "@end deftypefn")
{
  if (args.length () < 1)
    error ("__ledgertreetext__: TREE is required.");
  bool lines;
  ledger::json_writer w
    = ledger::writer_for ("__ledgertreetext__", args, 1, lines, false);
  ledger::render (w, args(0), lines);
  return octave_value_list (ledger::text_of (w));
}

/*
## Render TREE through a file and return the text written.
%!function txt = emit (tree, pretty, preserve)
%!  if (nargin < 2)
%!    pretty = false;
%!  endif
%!  if (nargin < 3)
%!    preserve = false;
%!  endif
%!  f = [tempname() ".json"];
%!  unwind_protect
%!    err = __ledgeremit__ (tree, f, pretty, preserve);
%!    assert (err, "");
%!    fid = fopen (f, "r");
%!    txt = char (fread (fid, [1, Inf], "uint8"));
%!    fclose (fid);
%!  unwind_protect_cleanup
%!    [~] = unlink (f);
%!  end_unwind_protect
%!endfunction

## An object node from the cells K and V.
%!function s = obj (k, v)
%!  s = struct ();
%!  s.keys = k(:);
%!  s.values = v(:);
%!endfunction

## The tree of the document with the members id 7, tags [a, 2.5],
## id 9007199254740993, ok true, none null, empty {} and list [].
%!function t = members_tree ()
%!  t = obj ({"id"; "tags"; "id"; "ok"; "none"; "empty"; "list"},
%!           {7; {"a"; 2.5}; uint64(9007199254740992) + uint64(1); true;
%!            struct([]); obj(cell(0,1), cell(0,1)); cell(0,1)});
%!endfunction

%!function c = by_index (v)
%!  c = arrayfun (@(i) v(i), 1:numel (v), "uniformoutput", false);
%!endfunction

## Layout
%!test
%! assert (emit (members_tree ()),
%!         ['{"id":7.0,"tags":["a",2.5],"id":9007199254740993,"ok":true,', ...
%!          '"none":null,"empty":{},"list":[]}']);
%!test
%! expected = strjoin ({"{",
%!                      '    "id": 7.0,',
%!                      '    "tags": [',
%!                      '        "a",',
%!                      '        2.5',
%!                      '    ],',
%!                      '    "id": 9007199254740993,',
%!                      '    "ok": true,',
%!                      '    "none": null,',
%!                      '    "empty": {},',
%!                      '    "list": []',
%!                      "}"}, "\n");
%! assert (emit (members_tree (), true), expected);
%!test
%! m = [1.5 2.5; 3.5 4.5];
%! assert (emit (m), "[1.5,3.5,2.5,4.5]");
%! assert (emit (m, true), "[\n    1.5,\n    3.5,\n    2.5,\n    4.5\n]");

%!test
%! ## tree, compact text, pretty text
%! cases = {
%!   struct([]),                 "null", "null"
%!   struct(),                   "null", "null"
%!   repmat(struct(), 3, 1),     "null", "null"
%!   obj(cell(0,1), cell(0,1)),  "{}", "{}"
%!   cell(0,1),                  "[]", "[]"
%!   {},                         "[]", "[]"
%!   cell(0,3),                  "[]", "[]"
%!   zeros(0,0),                 "[]", "[]"
%!   zeros(0,3),                 "[]", "[]"
%!   true(0,1),                  "[]", "[]"
%!   "",                         '""', '""'
%!   "x",                        '"x"', '"x"'
%!   5,                          "5.0", "5.0"
%!   {5},                        "[5.0]", "[\n    5.0\n]"
%!   [true false],               "[true,false]", "[\n    true,\n    false\n]"
%!   {cell(0,1)},                "[[]]", "[\n    []\n]"
%!   {{{1}}},                    "[[[1.0]]]", ...
%!     "[\n    [\n        [\n            1.0\n        ]\n    ]\n]"
%!   {1, "a"; 2, "b"},           '[1.0,2.0,"a","b"]', ...
%!     "[\n    1.0,\n    2.0,\n    \"a\",\n    \"b\"\n]"
%!   reshape({1,2,3,4}, 1,1,4),  "[1.0,2.0,3.0,4.0]", ...
%!     "[\n    1.0,\n    2.0,\n    3.0,\n    4.0\n]"
%!   reshape(1:8, 2,2,2),        "[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0]", ...
%!     "[\n    1.0,\n    2.0,\n    3.0,\n    4.0,\n    5.0,\n    6.0,\n    7.0,\n    8.0\n]"
%!   obj({"k","k"}, {{}, obj({"x"}, {[]})}), '{"k":[],"k":{"x":[]}}', ...
%!     "{\n    \"k\": [],\n    \"k\": {\n        \"x\": []\n    }\n}"
%! };
%! for i = 1:rows (cases)
%!   assert (emit (cases{i,1}), cases{i,2});
%!   assert (emit (cases{i,1}, true), cases{i,3});
%! endfor

## The order of the fields does not matter; a field beyond keys and values
## would be lost, and so would the elements of a struct array after its
## first: both are refused.
%!test
%! s = struct ("values", {{1}}, "keys", {{"a"}});
%! assert (emit (s), '{"a":1.0}');
%!error <an object needs the fields 'keys' and 'values' and no others \(at the top of the tree\)\.> emit (struct ("values", {{1}}, "other", 3, "keys", {{"a"}}))
%!error <a 2x1 struct array is not an object: an object is one struct with the fields 'keys' and 'values' \(at /x\)\.> emit (obj ({"x"}, {struct("keys", {{"a"}; {"b"}}, "values", {{1}; {2}})}))

## Scalars, keys and integers
%!test
%! ## value, its text as a value, its text as a key
%! cases = {
%!   true,                    "true",                 "true"
%!   false,                   "false",                "false"
%!   int8(-128),              "-128",                 "-128"
%!   int8(127),               "127",                  "127"
%!   uint8(255),              "255",                  "255"
%!   int16(-32768),           "-32768",               "-32768"
%!   uint16(65535),           "65535",                "65535"
%!   int32(-2147483648),      "-2147483648",          "-2147483648"
%!   uint32(4294967295),      "4294967295",           "4294967295"
%!   intmin("int64"),         "-9223372036854775808", "-9223372036854775808"
%!   intmax("int64"),         "9223372036854775807",  "9223372036854775807"
%!   intmax("uint64"),        "18446744073709551615", "18446744073709551615"
%!   intmax("uint64") - 1,    "18446744073709551614", "18446744073709551614"
%!   intmin("int64") + 1,     "-9223372036854775807", "-9223372036854775807"
%!   uint64(0),               "0",                    "0"
%!   single(0.1),             "0.10000000149011612",  "0.10000000149011612"
%!   single(3),               "3.0",                  "3"
%!   complex(2, 0),           "2.0",                  "2"
%! };
%! for i = 1:rows (cases)
%!   assert (emit (cases{i,1}), cases{i,2});
%!   assert (emit (obj (cases(i,1), {1})), ['{"' cases{i,3} '":1.0}']);
%! endfor

%!test
%! ## value, without preserve, with preserve, as a key
%! cases = {
%!   NaN,   "null", "NaN",       "NaN"
%!   -NaN,  "null", "NaN",       "NaN"
%!   Inf,   "null", "Infinity",  "Inf"
%!   -Inf,  "null", "-Infinity", "-Inf"
%!   single(Inf), "null", "Infinity", "Inf"
%!   1,     "1.0",  "1.0",       "1"
%! };
%! for i = 1:rows (cases)
%!   assert (emit (cases{i,1}, false, false), cases{i,2});
%!   assert (emit (cases{i,1}, false, true), cases{i,3});
%!   for preserve = [false true]
%!     assert (emit (obj (cases(i,1), {1}), false, preserve),
%!             ['{"' cases{i,4} '":1.0}']);
%!   endfor
%! endfor
%! assert (emit ([NaN 1 -Inf], false, true), "[NaN,1.0,-Infinity]");
%! assert (emit ([NaN 1 -Inf], false, false), "[null,1.0,null]");

%!test
%! ## Text keys are escaped; a number key is a text, never a bare number.
%! k = {"a\"b", char([9 1]), "", "é"};
%! assert (emit (obj (k, {1, 2, 3, 4})),
%!         '{"a\"b":1.0,"\t\u0001":2.0,"":3.0,"é":4.0}');

## Shortest number text
%!test
%! ## x, as a value (".0" on whole numbers), as a key
%! cases = {
%!   1,                      "1.0",                      "1"
%!   100,                    "100.0",                    "100"
%!   -2.5,                   "-2.5",                     "-2.5"
%!   0.1,                    "0.1",                      "0.1"
%!   0.3,                    "0.3",                      "0.3"
%!   0.1 + 0.2,              "0.30000000000000004",      "0.30000000000000004"
%!   123.456,                "123.456",                  "123.456"
%!   2^53,                   "9007199254740992.0",       "9007199254740992"
%!   1e20,                   "100000000000000000000.0",  "100000000000000000000"
%!   1.2345678901234568e20,  "123456789012345680000.0",  "123456789012345680000"
%!   1e21,                   "1e21",                     "1e21"
%!   1.5e21,                 "1.5e21",                   "1.5e21"
%!   -1e21,                  "-1e21",                    "-1e21"
%!   1e-6,                   "0.000001",                 "0.000001"
%!   1.5e-6,                 "0.0000015",                "0.0000015"
%!   1e-7,                   "1e-7",                     "1e-7"
%!   -1e-7,                  "-1e-7",                    "-1e-7"
%!   1.5e-7,                 "1.5e-7",                   "1.5e-7"
%!   -0.5,                   "-0.5",                     "-0.5"
%!   2^-1074,                "5e-324",                   "5e-324"
%!   realmin,                "2.2250738585072014e-308",  "2.2250738585072014e-308"
%!   realmax,                "1.7976931348623157e308",   "1.7976931348623157e308"
%!   2^-44,                  "5.6843418860808015e-14",   "5.6843418860808015e-14"
%!   0,                      "0.0",                      "0"
%!   -0,                     "-0.0",                     "-0"
%! };
%! for i = 1:rows (cases)
%!   assert (emit (cases{i,1}), cases{i,2});
%!   assert (emit (obj (cases(i,1), {[]})), ['{"' cases{i,3} '":[]}']);
%! endfor

## String escaping
%!test
%! assert (emit (""), '""');
%! assert (emit (["\t" char(1) "\"\\"]), '"\t\u0001\"\\"');
%! assert (emit (["a" char(0) "b"]), '"a\u0000b"');
%! assert (emit ("/"), '"/"');
%! assert (emit (char ([127 195 169 255])), ['"' char([127 195 169 255]) '"']);
%! assert (emit (repmat ("ab\n", 1, 3)), '"ab\nab\nab\n"');
%!test
%! short = {8, '\b'; 9, '\t'; 10, '\n'; 12, '\f'; 13, '\r'};
%! expected = "";
%! for b = 0:31
%!   k = find ([short{:,1}] == b);
%!   if (isempty (k))
%!     expected = [expected sprintf('\\u%04x', b)];
%!   else
%!     expected = [expected short{k,2}];
%!   endif
%! endfor
%! assert (emit (char (0:31)), ['"' expected '"']);

## Bulk numbers give the text of indexing element by element.
%!test
%! rand ("seed", 7);
%! randn ("seed", 7);
%! x = [randn(1, 300) .* 10 .^ randi([-40 40], 1, 300), ...
%!      NaN, Inf, -Inf, 0, -0, 2^-1074, realmax, 127.5, -128.5, 2^64];
%! cases = {x, single(x), x > 0, int8(x), uint8(x), int16(x), uint16(x), ...
%!          int32(x), uint32(x), int64(x), uint64(x), ...
%!          reshape(x(1:24), 2, 3, 4), ...
%!          [intmin("int64"), intmax("int64")] + int64([1; 0; -1]), ...
%!          intmax("uint64") - uint64([0 1 2]), 0:0.1:1, 1:-0.3:-2, -0:3, ...
%!          diag([1.5 2 -0])};
%! for i = 1:numel (cases)
%!   v = cases{i};
%!   for opts = [0 0; 0 1; 1 0; 1 1]'
%!     assert (emit (v, opts(1), opts(2)),
%!             emit (by_index (v), opts(1), opts(2)));
%!   endfor
%! endfor
%!test
%! ## sparse values take the per-element path
%! m = sparse ([0 1.5; -2 0; 0 NaN]);
%! assert (emit (m, false, true), "[0.0,-2.0,0.0,1.5,0.0,NaN]");
%! assert (emit (m, true, true), emit (full (m), true, true));
%! assert (emit (sparse ([true false true])), "[true,false,true]");
%! assert (emit (sparse (4)), "4.0");
%! assert (emit (sparse (true)), "true");
%! assert (emit (obj ({sparse(false)}, {1})), '{"false":1.0}');

## Trees that cannot be written as they stand are refused, naming what is
## wrong and where.  An object with more values than keys was written
## without them; a key of several elements was written as its first.
%!test
%! ## tree, message after "__ledgeremit__: "
%! servers = obj ({"servers"}, {{obj({"port"}, {1}), obj({"port"}, {@sin})}});
%! top = "(at the top of the tree).";
%! nokey = "a key must be one text, one number or one logical value, not";
%! cases = {
%!   @sin,                        ["a 1x1 function_handle cannot be written as JSON " top]
%!   {1, @sin},                   "a 1x1 function_handle cannot be written as JSON (at /1)."
%!   servers,                     "a 1x1 function_handle cannot be written as JSON (at /servers/1/port)."
%!   obj({"a/b", "c~"}, {1, {inputParser()}}), "a 1x1 inputParser cannot be written as JSON (at /c~0/0)."
%!   {containers.Map()},          "a 1x1 containers.Map cannot be written as JSON (at /0)."
%!   obj({"a/b"}, {1+2i}),        "a complex number with the imaginary part 2 cannot be written (at /a~1b)."
%!   [1 2+1i],                    "a complex number with the imaginary part 1 cannot be written (at /1)."
%!   complex(0, NaN),            ["a complex number with the imaginary part NaN cannot be written " top]
%!   {sparse([0 0 1i])},          "a complex number with the imaginary part 1 cannot be written (at /0/2)."
%!   obj({1i}, {1}),              ["a complex number with the imaginary part 1 cannot be written (key 1 of the object " top(2:end)]
%!   ["ab"; "cd"],                ["a 2x2 char array is not one row of text " top]
%!   {"ab"; ["a"; "b"]},          "a 2x1 char array is not one row of text (at /1)."
%!   char(zeros(2, 0)),         ["a 2x0 char array is not one row of text " top]
%!   char(zeros(1, 1, 2)),      ["a 1x1x2 char array is not one row of text " top]
%!   char(zeros(0, 0, 2)),      ["a 0x0x2 char array is not one row of text " top]
%!   obj({"a", [1 2]}, {1, 2}),   [nokey " a 1x2 double (key 2 of the object " top(2:end)]
%!   obj({int8([5 6 7])}, {1}),   [nokey " a 1x3 int8 (key 1 of the object " top(2:end)]
%!   obj({[1 NaN]}, {1}),         [nokey " a 1x2 double (key 1 of the object " top(2:end)]
%!   obj({true(1, 3)}, {1}),      [nokey " a 1x3 logical (key 1 of the object " top(2:end)]
%!   obj({"x"}, {obj({{}}, {1})}), [nokey " a 0x0 cell (key 1 of the object at /x)."]
%!   obj({["ab"; "cd"]}, {1}),    [nokey " a 2x2 char array (key 1 of the object " top(2:end)]
%!   obj({@sin}, {1}),            [nokey " a 1x1 function_handle (key 1 of the object " top(2:end)]
%!   obj({zeros(1, 0)}, {1}),     [nokey " a 1x0 double (key 1 of the object " top(2:end)]
%!   obj({"a"}, {1, 2}),          ["an object has more values than keys (keys: 1, values: 2) " top]
%!   obj({"a", "b"}, {1}),        ["an object has fewer values than keys (keys: 2, values: 1) " top]
%!   {obj({"a","b","c"}, {1,2,3,4})}, "an object has more values than keys (keys: 3, values: 4) (at /0)."
%!   struct("keys", {{"a"}}),    ["an object needs the fields 'keys' and 'values' and no others " top]
%!   struct("key", {{"a"}}, "values", {{1}}), ["an object needs the fields 'keys' and 'values' and no others " top]
%!   struct("keys", 1, "values", {{1}}), ["the field 'keys' of an object must be a cell array, not a 1x1 double " top]
%!   struct("keys", {{"a"}}, "values", 1), ["the field 'values' of an object must be a cell array, not a 1x1 double " top]
%!   {struct("keys", {}, "values", {})}, "a 0x0 struct array is not an object: an object is one struct with the fields 'keys' and 'values' (at /0)."
%! };
%! for i = 1:rows (cases)
%!   for pretty = [false true]
%!     try
%!       emit (cases{i,1}, pretty);
%!       error ("case %d: no error", i);
%!     catch err
%!       assert (err.identifier, "ledgerkit:tree");
%!       assert (err.message, ["__ledgeremit__: " cases{i,2}]);
%!     end_try_catch
%!   endfor
%! endfor
%!assert (emit (complex ([1 2], [0 -0])), "[1.0,2.0]")
%!assert (emit (obj ({complex(1, 0)}, {1})), '{"1":1.0}')

## Deep trees are written from a stack of their own, as deep as a reading
## can be asked to take back, and no deeper.
%!test
%! c = {};
%! for i = 1:10000
%!   c = {c};
%! endfor
%! assert (emit (c), [repmat("[", 1, 10001), repmat("]", 1, 10001)]);
%! try
%!   emit ({c});
%!   error ("no error was raised");
%! catch err
%!   assert (err.identifier, "ledgerkit:tree");
%!   assert (err.message, ["__ledgeremit__: the value is nested deeper than 10000 levels, more than can be read back (at " repmat("/0", 1, 10000) ")."]);
%! end_try_catch
%!test
%! s = struct ([]);
%! for i = 1:10000
%!   s = obj ({"a"}, {s});
%! endfor
%! assert (emit (s), [repmat('{"a":', 1, 10000), "null", repmat("}", 1, 10000)]);
%! try
%!   emit (obj ({"a"}, {s}));
%!   error ("no error was raised");
%! catch err
%!   assert (err.message, ["__ledgeremit__: the value is nested deeper than 10000 levels, more than can be read back (at " repmat("/a", 1, 10000) ")."]);
%! end_try_catch
%!test
%! c = 1;
%! for i = 1:200
%!   c = {c};
%! endfor
%! lines = strsplit (emit (c, true), "\n");
%! assert (numel (lines), 401);
%! assert (lines{201}, [repmat(" ", 1, 800), "1.0"]);
%! assert (lines{end}, "]");

## Entry and file output
%!error <four input arguments are required> __ledgeremit__ (1, "x.json", false)
%!error <four input arguments are required> __ledgeremit__ (1, "x.json", false, false, false)
%!error <FILE must be a character vector> __ledgeremit__ (1, 65, false, false)
%!error <FILE must be a character vector> __ledgeremit__ (1, ["ab"; "cd"], false, false)
%!error __ledgeremit__ (1, "x.json", {}, false)
%!error __ledgeremit__ (1, "x.json", false, "abc")
%!test
%! f = [tempname() ".json"];
%! unwind_protect
%!   fid = fopen (f, "w");
%!   fprintf (fid, "old text that is longer than the new");
%!   fclose (fid);
%!   ## nothing is written when the call fails
%!   fails = {@() __ledgeremit__ (1, f, false),
%!            @() __ledgeremit__ (struct ("keys", 1, "values", {{1}}), f, false, false),
%!            @() __ledgeremit__ (1+1i, f, false, false),
%!            @() __ledgeremit__ ({1, @sin}, f, true, false)};
%!   for i = 1:numel (fails)
%!     failed = false;
%!     try
%!       fails{i} ();
%!     catch
%!       failed = true;
%!     end_try_catch
%!     assert (failed);
%!     assert (fileread (f), "old text that is longer than the new");
%!   endfor
%!   ## a shorter text leaves nothing of the old one
%!   assert (__ledgeremit__ (struct ([]), f, true, true), "");
%!   assert (fileread (f), "null");
%!   ## no line feed at the end, single line feeds inside
%!   assert (__ledgeremit__ ({1}, f, true, false), "");
%!   assert (double (fileread (f)), double ("[\n    1.0\n]"));
%! unwind_protect_cleanup
%!   unlink (f);
%! end_unwind_protect
%!test
%! d = tempname ();
%! below = [tempname() ".json"];
%! fid = fopen (below, "w");
%! fclose (fid);
%! unwind_protect
%!   paths = {fullfile(d, "x.json"), "", fullfile(below, "x.json")};
%!   for i = 1:numel (paths)
%!     p = paths{i};
%!     assert (__ledgeremit__ (1, p, false, false),
%!             ["unable to open the file '" p "' for writing."]);
%!   endfor
%!   assert (! exist (d, "file"));
%!   ## a path with a zero byte in it names no file
%!   p = [d char(0) "x"];
%!   assert (__ledgeremit__ (1, p, false, false),
%!           ["unable to open the file '" p "' for writing."]);
%!   assert (! exist (d, "file"));
%! unwind_protect_cleanup
%!   unlink (below);
%! end_unwind_protect
%!test
%! ## with no result asked for, a fault passes silently
%! __ledgeremit__ (1, fullfile (tempname (), "x.json"), false, false);
%! assert (! exist ("ans", "var"));
## The text and file entries take an ordinary value and the options of
## ledgerencode and saveledger, whose names their errors give.
%!error <ledgerencode: an option name must be a character row, not logical> ledgerencode (1, false, false)
%!error <saveledger: the option 'Pretty' needs a value> saveledger (1, "x.json", "pretty")
%!test
%! m = [1 2; 3 4];
%! assert (ledgerencode (m), "[[1.0,2.0],[3.0,4.0]]");
%! assert (ledgerencode ({m}, "Lines", true), "[[1.0,2.0],[3.0,4.0]]\n");
%! f = [tempname() ".json"];
%! unwind_protect
%!   assert (saveledger (m, f, "Pretty", true), "");
%!   assert (fileread (f), ledgerencode (m, "Pretty", true));
%!   ## a value the writer hands to the conversion part way through
%!   v = {1:3, containers.Map({"a"}, {m})};
%!   assert (saveledger (v, f), "");
%!   assert (fileread (f), '[[1.0,2.0,3.0],{"a":[[1.0,2.0],[3.0,4.0]]}]');
%! unwind_protect_cleanup
%!   [~] = unlink (f);
%! end_unwind_protect
%!error <^ledgerencode: a 1x1 function_handle cannot be written as JSON \(at /1/x\)\.$> ledgerencode ({1, struct("x", @sin)})

%!testif ; exist ("/dev/full", "file")
%! assert (__ledgeremit__ (1, "/dev/full", false, false),
%!         "unable to write the file '/dev/full'.");
%! big = repmat ({"a fairly long text"}, 1, 100000);
%! assert (__ledgeremit__ (big, "/dev/full", false, false),
%!         "unable to write the file '/dev/full'.");

## The file is replaced whole.  A limit on the size of files stops the
## write part way, in a child interpreter: as a fault of the call when the
## limit's signal is ignored, else by killing the process as a crash
## would.  Either way the file keeps its old text, and the fault has the
## words of a write that fails.
%!testif ; isunix ()
%! d = tempname ();
%! mkdir (d);
%! f = fullfile (d, "limited.json");
%! octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%! call = sprintf (["addpath ('%s'); disp (__ledgeremit__ ", ...
%!                  "(num2cell (1:1e5), '%s', false, false))"],
%!                 fileparts (which ("__ledgeremit__")), f);
%! unwind_protect
%!   ## the shell's handling of the limit's signal, what the call prints
%!   cases = {
%!     "trap '' XFSZ;",  ["unable to write the file '" f "'."]
%!     "",               []
%!   };
%!   for i = 1:rows (cases)
%!     fid = fopen (f, "w");
%!     fprintf (fid, "old content");
%!     fclose (fid);
%!     [~, out] = system (sprintf (["%s ulimit -f 64; '%s' --norc --quiet ", ...
%!                                  "--no-history --eval \"%s\" 2>&1"],
%!                                 cases{i,1}, octave, call));
%!     if (ischar (cases{i,2}))
%!       assert (strtrim (out), cases{i,2});
%!       ## nothing is left beside the file
%!       assert ({dir(d).name}, {".", "..", "limited.json"});
%!     endif
%!     assert (fileread (f), "old content");
%!   endfor
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

## The writing options' values: each kind checked with its own message;
## the names of the known options listed once.
%!test
%! cases = {
%!   {"Indent", 9},          "the value of 'Indent' must be a whole number from 0 to 8 or \"\\t\""
%!   {"Indent", -1},         "'Indent' must be a whole number from 0 to 8"
%!   {"Indent", 2.5},        "'Indent' must be a whole number from 0 to 8"
%!   {"Indent", "  "},       "'Indent' must be a whole number from 0 to 8"
%!   {"Indent", NaN},        "'Indent' must be a whole number from 0 to 8"
%!   {"Indent", [2 2]},      "'Indent' must be a whole number from 0 to 8"
%!   {"WholeNumbers", true}, "the value of 'WholeNumbers' must be \"point\" or \"plain\""
%!   {"WholeNumbers", "pt"}, "'WholeNumbers' must be \"point\" or \"plain\""
%!   {"SortKeys", "yes"},    "the value of 'SortKeys' must be true or false"
%!   {"Canonical", NaN},     "the value of 'Canonical' must be true or false"
%!   {"Canonical", true, "Pretty", true},   "the options 'Canonical' and 'Pretty' cannot be used together"
%!   {"Canonical", true, "Preserve", true}, "the options 'Canonical' and 'Preserve' cannot be used together"
%!   {"Sorted", true},       "unknown option 'Sorted' (known: Pretty, Preserve, Lines, WholeNumbers, Indent, SortKeys, Canonical, PrettyPrint, ConvertInfAndNaN, Keep)"
%! };
%! for i = 1:rows (cases)
%!   try
%!     ledgerencode (1, cases{i,1}{:});
%!     error ("case %d was taken", i);
%!   catch err
%!     assert (err.identifier, "Octave:invalid-input-arg");
%!     assert (strncmp (err.message, "ledgerencode: ", 14));
%!     assert (! isempty (strfind (err.message, cases{i,2})), err.message);
%!   end_try_catch
%! endfor

## WholeNumbers: a whole double without ".0" as plain asks, in every
## place a double is written; other doubles as they were.
%!test
%! v = {1, -0, 0, 2.5, [1 2; 3 4], 1e21, single(3), 1e300, int8(5)};
%! assert (ledgerencode (v), ["[1.0,-0.0,0.0,2.5,[[1.0,2.0],[3.0,4.0]]," ...
%!                              "1e21,3.0,1e300,5]"]);
%! assert (ledgerencode (v, "WholeNumbers", "point"), ledgerencode (v));
%! assert (ledgerencode (v, "wholenumbers", "PLAIN"),
%!         "[1,-0,0,2.5,[[1,2],[3,4]],1e21,3,1e300,5]");
%! assert (__ledgertreetext__ ({1; [2 3]}, "WholeNumbers", "plain"),
%!         "[1,[2,3]]");

## SortKeys: members by the bytes of their keys, equal keys in their
## order, nested objects and structs too, numbers as keys by their text.
%!test
%! t = obj ({"b"; "a"; "b"; "A"; ""; "ab"},
%!          {1; obj({"z"; "y"}, {2; 3}); 4; 5; 6; 7});
%! assert (ledgerencode (t, "SortKeys", true, "WholeNumbers", "plain"),
%!         '{"":6,"A":5,"a":{"y":3,"z":2},"ab":7,"b":1,"b":4}');
%! assert (ledgerencode (obj ({10; 9; true}, {1; 2; 3}), "SortKeys", true),
%!         '{"10":1.0,"9":2.0,"true":3.0}');
%! s = struct ("b", {1, 2}, "a", {struct("d", 1, "c", 2), "x"});
%! assert (ledgerencode (s, "SortKeys", true, "WholeNumbers", "plain"),
%!         '[{"a":{"c":2,"d":1},"b":1},{"a":"x","b":2}]');
%! ## Objects read from one document share their keys; each is sorted by
%! ## its own.
%! t = ledgerdecode ('[{"b":1,"a":2},{"a":3,"b":4},{"b":5,"a":6},{"c":7,"a":8}]');
%! assert (ledgerencode (t, "SortKeys", true, "WholeNumbers", "plain"),
%!         '[{"a":2,"b":1},{"a":3,"b":4},{"a":6,"b":5},{"a":8,"c":7}]');
%! ## JSON Lines: each line sorted.
%! assert (ledgerencode (t, "Lines", true, "SortKeys", true,
%!                         "WholeNumbers", "plain"),
%!         sprintf ('{"a":2,"b":1}\n{"a":3,"b":4}\n{"a":6,"b":5}\n{"a":8,"c":7}\n'));
%! ## A fault below a sorted object names the member by its own key.
%! try
%!   ledgerencode (obj ({"z"; "a"}, {@sin; 1}), "SortKeys", true);
%!   error ("written");
%! catch err
%!   assert (err.message, ["ledgerencode: a 1x1 function_handle cannot be " ...
%!                         "written as JSON (at /z)."]);
%! end_try_catch
%! try
%!   ledgerencode (obj ({"z"; {}}, {1; 2}), "SortKeys", true);
%!   error ("written");
%! catch err
%!   assert (strfind (err.message, "(key 2 of the object at the top"));
%! end_try_catch

## Indent: the width of a pretty level; saveledger takes the options too.
%!test
%! t = obj ({"a"}, {{1}});
%! assert (ledgerencode (t, "Pretty", true, "Indent", 1),
%!         "{\n \"a\": [\n  1.0\n ]\n}");
%! assert (ledgerencode (t, "Pretty", true, "Indent", 0),
%!         "{\n\"a\": [\n1.0\n]\n}");
%! assert (ledgerencode (t, "Pretty", true),
%!         ledgerencode (t, "Pretty", true, "Indent", 4));
%! f = [tempname() ".json"];
%! unwind_protect
%!   saveledger (t, f, "Pretty", true, "Indent", "\t",
%!                   "WholeNumbers", "plain");
%!   assert (fileread (f), "{\n\t\"a\": [\n\t\t1\n\t]\n}");
%! unwind_protect_cleanup
%!   [~] = unlink (f);
%! end_unwind_protect
*/
