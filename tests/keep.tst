## Copyright (C) 2026 ledgerkit developers
## This file is part of ledgerkit, free software under the GNU General
## Public License, version 3 or later; see the file COPYING.

## "Keep": one document written in many styles, crossed with edits.  Each
## result reads back as the value, keeps every comment outside the changed
## values in order, and keeps the bytes before the first and after the
## last changed value.

## The document in a style: the indentation unit U ("" for one line), the
## line end EOL, a byte-order mark, a final line end, a trailing comma.
%!function text = styled (u, eol, bom, final, trailing)
%!  if (isempty (u))
%!    text = ['{ /* head */ "name": "x\"y\u00e9", "port": 8080, "ratio": 1.50, ' ...
%!            '"big": 1e3, "neg": -0, "list": [1, 2, 3], ' ...
%!            '"deep": {"a": {"b": [true, null]}}, /* tail */ "last": "z"' trailing ' }'];
%!  else
%!    lines = {"{"
%!             [u '// head']
%!             [u '"name": "x\"y\u00e9",']
%!             [u '"port": 8080,']
%!             [u '"ratio": 1.50,']
%!             ""
%!             [u '"big": 1e3,']
%!             [u '"neg": -0,']
%!             [u '"list": [1, 2, 3],']
%!             [u '"deep": {"a": {"b": [true, null]}},   /* tail */']
%!             [u '"last": "z"' trailing]
%!             "}"};
%!    text = strjoin (lines', eol);
%!  endif
%!  if (bom)
%!    text = [char([239 187 191]) text];
%!  endif
%!  text = [text final];
%!endfunction

%!function text = compact ()
%!  text = ['/* head */{"name":"x\"y\u00e9","port":8080,"ratio":1.50,"big":1e3,' ...
%!          '"neg":-0,"list":[1,2,3],"deep":{"a":{"b":[true,null]}},/* tail */"last":"z"}'];
%!endfunction

%!function t = without (t, key)
%!  i = find (strcmp (t.keys, key), 1);
%!  t.keys(i) = [];
%!  t.values(i) = [];
%!endfunction

%!function t = added (t, key, value)
%!  t.keys{end+1} = key;
%!  t.values{end+1} = value;
%!endfunction

%!function t = swapped (t, a, b)
%!  i = [find(strcmp (t.keys, a)), find(strcmp (t.keys, b))];
%!  t.keys(i) = t.keys(fliplr (i));
%!  t.values(i) = t.values(fliplr (i));
%!endfunction

%!function c = comments_of (text)
%!  c = regexp (text, '//[^\r\n]*|/\*.*?\*/', "match");
%!endfunction

%!test
%! styles = {
%!   "2 spaces",        styled("  ", "\n", false, "\n", "")
%!   "4 spaces, CRLF, BOM", styled("    ", "\r\n", true, "\r\n", "")
%!   "tabs, no final line end", styled("\t", "\n", false, "", "")
%!   "trailing comma",  styled("  ", "\n", false, "\n", ",")
%!   "one line",        styled("", "\n", false, "\n", "")
%!   "compact",         compact()
%! };
%! obj = @(k, v) struct ("keys", {k(:)}, "values", {v(:)});
%! ## The edit, the first and the last text of the old text it may touch,
%! ## and the text the result must hold.
%! edits = {
%!   "scalar",        @(t) ledgerset(t, "/port", 9090),                    '8080',   '8080',    '9090'
%!   "string",        @(t) ledgerset(t, "/name", "new"),                   '"x\',    'e9"',     '"new"'
%!   "exponent",      @(t) ledgerset(t, "/big", 2500),                     '1e3',    '1e3',     '2.5e3'
%!   "object",        @(t) ledgerset(t, "/deep", obj({"k"}, {1})),        '{"a"',   'null]}}', '"k"'
%!   "add member",    @(t) added(t, "added", obj({"q"}, {{1; 2}})),       '"z"',    '"z"',     '"added"'
%!   "remove first",  @(t) without(t, "name"),                             '"name"', 'e9"',     '"port"'
%!   "remove middle", @(t) without(t, "ratio"),                            '8080',   '1.50',    '1e3'
%!   "remove last",   @(t) without(t, "last"),                             'null]}}', '"z"',    '"deep"'
%!   "insert element", @(t) ledgerset(t, "/list", {1; 5; 2; 3}),          '[1',     '3]',      '5'
%!   "remove element", @(t) ledgerset(t, "/list", {1; 3}),                 '[1',     '3]',      '3]'
%!   "reorder",       @(t) swapped(t, "port", "ratio"),                    'e9"',    '1.50',    '1.50'
%!   "deep",          @(t) ledgerset(t, "/deep/a/b/1", false),             'null',   'null',    'false'
%!   "equal value",   @(t) ledgerset(t, "/port", int32(8080)),            '',       '',        '8080'
%!   "whole document", @(t) 7,                                              '{',      '}',       '7'
%! };
%! read = @(text) ledgerdecode (text, "Comments", true, "TrailingCommas", true);
%! for i = 1:rows (styles)
%!   old = styles{i,2};
%!   t = read (old);
%!   for j = 1:rows (edits)
%!     what = [styles{i,1} ", " edits{j,1}];
%!     value = edits{j,2} (t);
%!     new = ledgerencode (value, "Keep", old);
%!     assert (read (new), value, what);
%!     assert (! isempty (strfind (new, edits{j,5})), what);
%!     ## The bytes around the change; a removed member takes its comma.
%!     first = strfind (old, edits{j,3});
%!     last = strfind (old, edits{j,4});
%!     if (isempty (first))
%!       assert (new, old, what);
%!       continue;
%!     endif
%!     n = min (numel (old), numel (new));
%!     same = find (old(1:n) != new(1:n), 1) - 1;
%!     assert (isempty (same) || same >= first(1) - 2, what);
%!     tail = find (fliplr (old)(1:n) != fliplr (new)(1:n), 1) - 1;
%!     assert (isempty (tail) || tail >= numel (old) - (last(end) + numel (edits{j,4}) - 1) - 1, what);
%!     if (! strcmp (edits{j,1}, "whole document"))
%!       assert (comments_of (new), comments_of (old), what);
%!     endif
%!   endfor
%! endfor

%!test
%! ## A removed member takes the comment on its line after it; a comment
%! ## above it stays.
%! old = sprintf ('{\n  "a": 1, // of a\n  // above b\n  "b": 2, // of b\n  "c": 3\n}\n');
%! t = ledgerdecode (old, "Comments", true);
%! t.keys(2) = [];
%! t.values(2) = [];
%! assert (ledgerencode (t, "Keep", old),
%!         sprintf ('{\n  "a": 1, // of a\n  // above b\n  "c": 3\n}\n'));
%! t.keys(2) = [];
%! t.values(2) = [];
%! assert (ledgerencode (t, "Keep", old),
%!         sprintf ('{\n  "a": 1 // of a\n  // above b\n}\n'));
%! ## A line comment runs to the line feed, past a lone carriage return.
%! old = ["{\n  \"a\": 1, // x" "\r" "y\n}"];
%! new = ledgerencode (struct ("a", 1, "b", 2), "Keep", old);
%! assert (new, ["{\n  \"a\": 1, // x" "\r" "y\n  \"b\": 2,\n}"]);
%! ## A member moved after one with a comment on its line starts a line.
%! old = sprintf ('{\n  "a": 1, // c\n  "b": 2, "x": 3\n}');
%! o = struct ("keys", {{"a"; "x"; "b"}}, "values", {{1; 3; 2}});
%! new = ledgerencode (o, "Keep", old);
%! assert (ledgerdecode (new, "Comments", true), o);
%! assert (! isempty (strfind (new, "// c\n")));
%! ## A line comment left before the bracket keeps its line end.
%! old = sprintf ('{\n  "a": 1,\n  // about b\n  "b": 2}');
%! assert (ledgerencode (struct ("a", 1), "Keep", old),
%!         sprintf ('{\n  "a": 1\n  // about b\n}'));

%!test
%! ## New text follows its neighbours: the indentation unit, one member per
%! ## line or all on one line, the blanks after ':' and ','.
%! o = @(k, v) struct ("keys", {k(:)}, "values", {v(:)});
%! cases = {
%!   sprintf('{\n\t"a": 1\n}'),     o({"a", "b"}, {1, {2; "x"}}),   sprintf('{\n\t"a": 1,\n\t"b": [\n\t\t2,\n\t\t"x"\n\t]\n}')
%!   sprintf('{\n   "a": 1\n}'),    o({"a", "b"}, {1, o({"c"}, {2})}), sprintf('{\n   "a": 1,\n   "b": {\n      "c": 2\n   }\n}')
%!   '{"a":1,"b":2}',               o({"a", "b", "c"}, {1, 2, {3}}),  '{"a":1,"b":2,"c":[3]}'
%!   '{ "a": 1, "b": 2 }',          o({"a", "b", "c"}, {1, 2, o({"d"}, {4})}), '{ "a": 1, "b": 2, "c": {"d": 4} }'
%!   '[1, 2]',                      {1; 2; "x"},                      '[1, 2, "x"]'
%!   '{"a": []}',                   o({"a"}, {{1}}),                  '{"a": [1.0]}'
%!   '{"a": [0.5, 1.0]}',           o({"a"}, {{0.5; 1; 2}}),          '{"a": [0.5, 1.0, 2.0]}'
%!   sprintf('{\r\n  "a": 1\r\n}'), o({"a", "b"}, {1, {2}}),     sprintf('{\r\n  "a": 1,\r\n  "b": [\r\n    2\r\n  ]\r\n}')
%!   '{"n": 3, "x": -2, "e": 1E-2}', o({"n", "x", "e"}, {5, 2.5, 0.5}), '{"n": 5, "x": 2.5, "e": 5E-1}'
%!   ## The unit of the first container laid out on lines, past unchanged
%!   ## ones on one line, and from an unchanged one on lines.
%!   sprintf('{"p": {"q": 1}, "r": [1, 2], "s": {\n   "t": 1\n}}'), ...
%!     o({"p", "r", "s"}, {o({"q"}, {1}), {1; 2}, o({"t", "u"}, {1, o({"v"}, {2})})}), ...
%!     sprintf('{"p": {"q": 1}, "r": [1, 2], "s": {\n   "t": 1,\n   "u": {\n      "v": 2\n   }\n}}')
%!   sprintf('{"p": {\n  "q": 1}, "r": [1, 2], "s": {\n   "t": 1\n}}'), ...
%!     o({"p", "r", "s"}, {o({"q"}, {1}), {1; 2}, o({"t", "u"}, {1, o({"v"}, {2})})}), ...
%!     sprintf('{"p": {\n  "q": 1}, "r": [1, 2], "s": {\n   "t": 1,\n   "u": {\n     "v": 2\n   }\n}}')
%! };
%! for i = 1:rows (cases)
%!   assert (ledgerencode (cases{i,2}, "Keep", cases{i,1}), cases{i,3});
%! endfor

%!test
%! ## Duplicate keys: the Nth member of a key is the Nth of the new tree.
%! old = '{"a": 1, "b": 0, "a": 2}';
%! t = ledgerdecode (old);
%! t.values{3} = 5;
%! assert (ledgerencode (t, "Keep", old), '{"a": 1, "b": 0, "a": 5}');

%!test
%! ## An ordinary value is laid out as ledgertree lays it out.
%! old = sprintf ('{\n  "id": 7, // the id\n  "tags": ["a", "b"]\n}');
%! assert (ledgerencode (struct ("id", 8, "tags", {{"a", "b"}}), "Keep", old),
%!         sprintf ('{\n  "id": 8, // the id\n  "tags": ["a", "b"]\n}'));

%!test
%! ## Nesting as deep as can be read, without recursion.
%! d = 5000;
%! old = [repmat("[", 1, d) "1" repmat("]", 1, d)];
%! t = ledgerdecode (old, "MaxDepth", 10000);
%! new = ledgerencode (ledgerdecode (strrep (old, "1", "2"), "MaxDepth", 10000), "Keep", old);
%! assert (new, strrep (old, "1", "2"));

%!test
%! ## saveledger: a file edited in place, a new file written as without
%! ## "Keep", a file that is no JSON left as it was.
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   f = fullfile (d, "conf.json");
%!   old = sprintf ('\xEF\xBB\xBF{\r\n  /* keep */ "a": 1,\r\n  "b": [1, 2]\r\n}');
%!   fid = fopen (f, "w"); fwrite (fid, old); fclose (fid);
%!   t = loadledger (f, "Comments", true);
%!   saveledger (ledgerset (t, "/a", 2), f, "Keep", true);
%!   fid = fopen (f); got = fread (fid, Inf, "*char")'; fclose (fid);
%!   assert (got, strrep (old, '"a": 1', '"a": 2'));
%!   g = fullfile (d, "new.json");
%!   saveledger (struct ("a", 1), g, "Keep", true, "Pretty", true);
%!   fid = fopen (g); got = fread (fid, Inf, "*char")'; fclose (fid);
%!   assert (got, ledgerencode (struct ("a", 1), "Pretty", true));
%!   bad = sprintf ('{\n  "a": 1,\n  "b": \n}');
%!   fid = fopen (g, "w"); fwrite (fid, bad); fclose (fid);
%!   try
%!     saveledger (struct ("a", 2), g, "Keep", true);
%!     error ("no error");
%!   catch err
%!     assert (err.identifier, "ledgerkit:parse");
%!     assert (! isempty (regexp (err.message, '^saveledger: .*new\.json: .*line 4, column 1')), err.message);
%!   end_try_catch
%!   fid = fopen (g); got = fread (fid, Inf, "*char")'; fclose (fid);
%!   assert (got, bad);
%!   ## gzip read and written as gzip; a folder is no file to edit.
%!   z = fullfile (d, "conf.json.gz");
%!   saveledger (struct ("a", 1, "b", "x"), z, "Pretty", true, "Indent", 2);
%!   saveledger (struct ("a", 1, "b", "y"), z, "Keep", true);
%!   assert (ledgerencode (loadledger (z)), '{"a":1.0,"b":"y"}');
%!   msg = saveledger (1, d, "Keep", true);
%!   assert (msg, sprintf ("saveledger: unable to open the file '%s' for reading (Is a directory).", d));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!error <ledgerencode: OLDTEXT: .*line 1, column 6> ledgerencode (1, "Keep", '[1, 2')
%!error <ledgerencode: the value of 'Keep' must be the old JSON text> ledgerencode (1, "Keep", 5)
%!error <ledgerencode: the option 'Keep' cannot be used with 'Lines' or 'Canonical'> ledgerencode ({1}, "Keep", "[1]", "Lines", true)
%!error <ledgerencode: a 1x1 function_handle cannot be written as JSON \(at /1\)\.> ledgerencode ({1, @sin}, "Keep", "[1, 2]")

%!test
%! ## A configuration edited by hand, one value changed: one line differs.
%! old = sprintf (['{\n  // acquisition settings, edited by hand\n  "RepetitionTime": 2,\n' ...
%!                 '  "EchoTime": 0.030,\n  "SliceTiming": [0, 0.5, 1, 1.5],\n' ...
%!                 '  "TaskName": "rest",\n  "Manufacturer": "Siemens",   /* scanner */\n' ...
%!                 '  "FlipAngle": 90,\n  "Note": "caf\\u00e9",\n  "Extra": 1e3\n}\n']);
%! t = ledgerset (ledgerdecode (old, "Comments", true), "/FlipAngle", 75);
%! new = ledgerencode (t, "Keep", old);
%! a = strsplit (old, "\n");
%! b = strsplit (new, "\n");
%! assert (numel (a), numel (b));
%! assert (find (! strcmp (a, b)), 8);
%! assert (b{8}, '  "FlipAngle": 75,');

## The comparing read that a Keep write makes of the old text and of the
## edited text (test-only module __keepcompare__) against its reference:
## the text read into a tree and compared by kept_equal, on the whole text
## and on every value of it that the comparing read paired with one of the
## value.  A table of the cases that matter, then random pairs.
%!function check_compare (text, value, want)
%!  raw = isstruct (value) && isfield (value, "raw");
%!  if (raw)
%!    value = value.raw;
%!  endif
%!  for nulls = [false, true]
%!    [fast, ref, agree] = __keepcompare__ (text, value, nulls, raw);
%!    if (fast != ref || ! agree)
%!      error ("the comparing read differs on %s against %s (nulls %d): %d, %d, %d",
%!             text, disp (value), nulls, fast, ref, agree);
%!    endif
%!    if (nargin > 2 && ! isnan (want) && fast != want)
%!      error ("%s against %s: %d", text, disp (value), fast);
%!    endif
%!  endfor
%!endfunction

%!test
%! ## TEXT, VALUE (a text is read first), whether equal (NaN: not stated).
%! cases = {
%!   "1000", "1e3", true
%!   "1.0", "1", true
%!   "-0", "0", true
%!   "-0.0", "-0", true
%!   "10e-1", "1", true
%!   "9007199254740993", "9007199254740993", true
%!   "9007199254740993", "9007199254740992", false
%!   "9007199254740993", "9007199254740993.0", false
%!   "9007199254740992", "9007199254740992.0", true
%!   "18446744073709551615", "18446744073709551615", true
%!   "18446744073709551615", "18446744073709551616", false
%!   "-9223372036854775808", "-9223372036854775808", true
%!   "-9223372036854775809", "-9223372036854775808", true  # read as a double
%!   "5", int64(5), true
%!   "5", uint8(5), true
%!   "5.5", single(5.5), true
%!   "1e400", "Infinity", true
%!   "-1e999", "-Infinity", true
%!   "Infinity", "-Infinity", false
%!   "NaN", "NaN", true
%!   "NaN", NaN, true
%!   "null", NaN, NaN
%!   "null", Inf, NaN
%!   "null", "null", true
%!   "null", "0", false
%!   "true", true, true
%!   "true", 1, false
%!   "false", "false", true
%!   "\"a\\u00e9\\n\"", struct("raw", ["a" char([195 169]) "\n"]), true
%!   "\"\\/\"", "\"/\"", true
%!   "\"\\ud83d\\ude00\"", struct("raw", char([240 159 152 128])), true
%!   "\"\"", "\"\"", true
%!   "\"\"", struct("raw", ""), true
%!   "\"x\"", "\"y\"", false
%!   "\"x\"", struct("raw", ["x"; "y"]), false
%!   "{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}", true
%!   "{\"a\":1,\"a\":2}", "{\"a\":2,\"a\":1}", false
%!   "{\"a\":1,\"a\":2}", "{\"a\":1}", false
%!   "{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", false
%!   "{\"a\\u0062\":1}", "{\"ab\":1}", true
%!   "{\"a\":1}", "{\"a\":1,\"b\":2}", false
%!   "[1,2,]", "[1,2]", true
%!   "/* c */ {\"a\" : // x\n 1 , } // y", "{\"a\":1}", true
%!   "[1,2]", "[1,2,3]", false
%!   "[1,2,3]", "[1,2]", false
%!   "[]", "{}", false
%!   "{}", "[]", false
%!   "{}", "null", false
%!   "null", "{}", false
%!   "[]", "[]", true
%!   "[]", zeros(1, 0), true
%!   "[1,2,3]", [1, 2, 3], true
%!   "[1,2,3]", [1, 2, 4], false
%!   "[[1,2],[3,4]]", [1, 2; 3, 4], NaN
%!   "[true,false]", [true, false], true
%!   "[1,[2]]", {1; 2}, false
%!   "{\"a\":[1,2]}", struct("keys", {{"a"}}, "values", {{[1, 2]}}), true
%!   "{\"a\":[1,2]}", struct("keys", {{"a"}}, "values", {{[1, 3]}}), false
%!   "[1,\"a\",null,{}]", {1; "a"; struct([]); struct("keys", {{}}, "values", {{}})}, true
%!   "{\"1\":2}", struct("keys", {{1}}, "values", {{2}}), true
%!   "{\"true\":2}", struct("keys", {{true}}, "values", {{2}}), true
%! };
%! for i = 1:rows (cases)
%!   check_compare (cases{i,:});
%! endfor

%!test
%! ## Depth 5000, the same and with the innermost value changed.
%! deep = [repmat("[", 1, 5000) "1" repmat("]", 1, 5000)];
%! check_compare (deep, deep, true);
%! check_compare (deep, strrep (deep, "1", "2"), false);
%! check_compare (deep, [repmat("[", 1, 4999) "1" repmat("]", 1, 4999)], false);
%! odeep = [repmat("{\"k\":", 1, 5000) "null" repmat("}", 1, 5000)];
%! check_compare (odeep, odeep, true);
%! check_compare (odeep, strrep (odeep, "null", "0"), false);

%!function [a, b] = random_pair (atoms, depth)
%!  r = rand ();
%!  if (depth == 0 || r < 0.4)
%!    a = atoms{randi (numel (atoms))};
%!    b = a;
%!    if (rand () < 0.3)
%!      b = atoms{randi (numel (atoms))};
%!    endif
%!    return;
%!  endif
%!  n = randi ([0, 3]);
%!  pa = cell (1, n);
%!  pb = cell (1, n);
%!  keys = {"a", "b", "a", "c"};
%!  object = r < 0.7;
%!  for i = 1:n
%!    [pa{i}, pb{i}] = random_pair (atoms, depth - 1);
%!    if (object)
%!      ka = ["\"" keys{randi(4)} "\""];
%!      kb = ka;
%!      if (rand () < 0.1)
%!        kb = ["\"" keys{randi(4)} "\""];
%!      endif
%!      pa{i} = [ka ": " pa{i}];
%!      pb{i} = [kb ":" pb{i}];
%!    endif
%!  endfor
%!  if (n > 0 && rand () < 0.1)
%!    pb(end) = [];
%!  endif
%!  sep = {", ", ",\n  /* c */ "};
%!  if (object)
%!    a = ["{" strjoin(pa, sep{randi(2)}) "}"];
%!    b = ["{" strjoin(pb, ",") "}"];
%!  else
%!    a = ["[" strjoin(pa, sep{randi(2)}) "]"];
%!    b = ["[" strjoin(pb, ",") "]"];
%!  endif
%!endfunction

%!test
%! ## Random pairs: a text and the same shape with some of its values in
%! ## another form, changed or of another kind.
%! atoms = {"0", "-0", "0.0", "1", "1.0", "1e0", "10e-1", "1e3", "1000", ...
%!          "9007199254740993", "9007199254740992", "18446744073709551615", ...
%!          "-9223372036854775808", "1e400", "Infinity", "-Infinity", "NaN", ...
%!          "null", "true", "false", "\"a\"", "\"\\u0061\"", "\"b\"", "\"\"", ...
%!          "[]", "{}", "[1]", "{\"a\":1}"};
%! rand ("seed", 7);
%! for trial = 1:300
%!   [a, b] = random_pair (atoms, 3);
%!   check_compare (a, b);
%! endfor
