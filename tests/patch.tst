## ledgerpatch, ledgermerge and ledgerdiff across modules: the published
## examples of JSON Patch and JSON Merge Patch, and seeded random pairs of
## trees, a random document and a random edit of it, whose patch must give
## the second exactly; where python3 has the jsonpatch module, its
## apply_patch of the patch text must give the second too.

%!function s = random_doc (depth)
%!  r = rand ();
%!  if (depth == 0 || r < 0.35)
%!    leaves = {"1", "-2.5", "0", "1e300", "\"x\"", "\"\"", "\"é~/\"", ...
%!              "true", "false", "null", "12345678901234567890", ...
%!              "-9007199254740993", "[]", "{}"};
%!    s = leaves{randi(numel (leaves))};
%!  elseif (r < 0.65)
%!    n = randi ([0 5]);
%!    e = arrayfun (@(i) random_doc (depth - 1), 1:n, "uniformoutput", false);
%!    s = ["[" strjoin(e, ",") "]"];
%!  else
%!    keys = {"a", "b", "c", "~1", "/", ""};
%!    n = randi ([0 4]);
%!    e = arrayfun (@(i) sprintf ('"%s":%s', keys{randi(numel (keys))},
%!                                random_doc (depth - 1)),
%!                  1:n, "uniformoutput", false);
%!    s = ["{" strjoin(e, ",") "}"];
%!  endif
%!endfunction

%!function t = random_edit (t, depth)
%!  if (iscell (t))
%!    for i = numel (t):-1:1
%!      r = rand ();
%!      if (r < 0.12)
%!        t(i) = [];
%!      elseif (r < 0.24)
%!        t = [t(1:i-1); {ledgerdecode(random_doc (1))}; t(i:end)];
%!      elseif (r < 0.5)
%!        t{i} = random_edit (t{i}, depth - 1);
%!      endif
%!    endfor
%!    t = t(:);
%!    if (rand () < 0.2)
%!      t(end+1) = {ledgerdecode(random_doc (2))};
%!    endif
%!  elseif (isstruct (t) && numfields (t) == 2)
%!    k = t.keys;
%!    v = t.values;
%!    for i = numel (k):-1:1
%!      r = rand ();
%!      if (r < 0.12)
%!        k(i) = [];
%!        v(i) = [];
%!      elseif (r < 0.45)
%!        v{i} = random_edit (v{i}, depth - 1);
%!      endif
%!    endfor
%!    if (numel (k) > 1 && rand () < 0.2)
%!      p = randperm (numel (k));
%!      k = k(p);
%!      v = v(p);
%!    endif
%!    if (rand () < 0.25)
%!      names = {"a", "b", "new"};
%!      k = [k(:); names(randi(3))];
%!      v = [v(:); {ledgerdecode(random_doc (2))}];
%!    endif
%!    t = struct ("keys", {k(:)}, "values", {v(:)});
%!  elseif (rand () < 0.6)
%!    if (rand () < 0.1)
%!      t = int64 (randi (100));
%!    else
%!      t = ledgerdecode (random_doc (1));
%!    endif
%!  endif
%!endfunction

%!function [as, bs] = random_pairs (n)
%!  rand ("state", 25);
%!  as = cell (n, 1);
%!  bs = cell (n, 1);
%!  for i = 1:n
%!    as{i} = ledgerdecode (random_doc (4));
%!    if (rand () < 0.1)
%!      bs{i} = ledgerdecode (random_doc (4));
%!    else
%!      bs{i} = random_edit (as{i}, 4);
%!    endif
%!  endfor
%!endfunction

%!test
%! ## The examples of the JSON Patch standard: document, patch, result.
%! cases = {
%!   '{"foo":"bar"}', '[{"op":"add","path":"/baz","value":"qux"}]', '{"foo":"bar","baz":"qux"}'
%!   '{"foo":["bar","baz"]}', '[{"op":"add","path":"/foo/1","value":"qux"}]', '{"foo":["bar","qux","baz"]}'
%!   '{"baz":"qux","foo":"bar"}', '[{"op":"remove","path":"/baz"}]', '{"foo":"bar"}'
%!   '{"foo":["bar","qux","baz"]}', '[{"op":"remove","path":"/foo/1"}]', '{"foo":["bar","baz"]}'
%!   '{"baz":"qux","foo":"bar"}', '[{"op":"replace","path":"/baz","value":"boo"}]', '{"baz":"boo","foo":"bar"}'
%!   '{"foo":{"bar":"baz","waldo":"fred"},"qux":{"corge":"grault"}}', '[{"op":"move","from":"/foo/waldo","path":"/qux/thud"}]', '{"foo":{"bar":"baz"},"qux":{"corge":"grault","thud":"fred"}}'
%!   '{"foo":["all","grass","cows","eat"]}', '[{"op":"move","from":"/foo/1","path":"/foo/3"}]', '{"foo":["all","cows","eat","grass"]}'
%!   '{"baz":"qux","foo":["a",2,"c"]}', '[{"op":"test","path":"/baz","value":"qux"},{"op":"test","path":"/foo/1","value":2}]', '{"baz":"qux","foo":["a",2.0,"c"]}'
%!   '{"foo":"bar"}', '[{"op":"add","path":"/child","value":{"grandchild":{}}}]', '{"foo":"bar","child":{"grandchild":{}}}'
%!   '{"foo":"bar"}', '[{"op":"add","path":"/baz","value":"qux","xyz":123}]', '{"foo":"bar","baz":"qux"}'
%!   '{"foo":"bar","baz":1}', '[{"op":"add","path":"/baz","value":"qux","op":"remove"}]', '{"foo":"bar"}'
%!   '{"/":9,"~1":10}', '[{"op":"test","path":"/~01","value":10}]', '{"/":9.0,"~1":10.0}'
%!   '{"foo":["bar"]}', '[{"op":"add","path":"/foo/-","value":["abc","def"]}]', '{"foo":["bar",["abc","def"]]}'
%! };
%! for i = 1:rows (cases)
%!   got = ledgerpatch (ledgerdecode (cases{i,1}), ledgerdecode (cases{i,2}));
%!   assert (ledgerencode (got), ledgerencode (ledgerdecode (cases{i,3})), cases{i,2});
%! endfor

%!test
%! ## Its examples of faults: a failed test, a missing parent, a string
%! ## that is not the number.
%! cases = {
%!   '{"baz":"qux"}', '[{"op":"test","path":"/baz","value":"bar"}]', 'operation 1 \("test" at "/baz"\): the value at /baz is not equal'
%!   '{"foo":"bar"}', '[{"op":"add","path":"/baz/bat","value":"qux"}]', 'operation 1 \("add" at "/baz/bat"\): no member "baz"'
%!   '{"/":9,"~1":10}', '[{"op":"test","path":"/~01","value":"10"}]', 'operation 1 \("test" at "/~01"\): the value at /~01 is not equal'
%! };
%! for i = 1:rows (cases)
%!   try
%!     ledgerpatch (ledgerdecode (cases{i,1}), ledgerdecode (cases{i,2}));
%!     error ("no fault for %s", cases{i,2});
%!   catch err
%!     assert (err.identifier, "ledgerkit:patch");
%!     assert (! isempty (regexp (err.message, cases{i,3}, "once")), err.message);
%!   end_try_catch
%! endfor

%!test
%! ## test compares numbers by value across classes, objects in any order.
%! t = ledgerdecode ('{"n": 9007199254740993, "m": -1, "o": {"a": [1, "x"], "b": null}}', "Integers", true);
%! pass = {
%!   "/n", uint64(2)^53+1
%!   "/m", -1
%!   "/m", int8(-1)
%!   "/o", ledgerdecode('{"b": null, "a": [1.0, "x"]}')
%!   "/o/a", {1; "x"}
%! };
%! for i = 1:rows (pass)
%!   p = {struct("op", "test", "path", pass{i,1}, "value", {pass{i,2}})};
%!   assert (ledgerpatch (t, p), t);
%! endfor
%! fail = {
%!   "/n", 9007199254740992
%!   "/m", true
%!   "/o", ledgerdecode('{"b": null, "a": [1, "x"], "c": 1}')
%!   "/o/a", {"x"; 1}
%! };
%! for i = 1:rows (fail)
%!   p = {struct("op", "test", "path", fail{i,1}, "value", {fail{i,2}})};
%!   try
%!     ledgerpatch (t, p);
%!     error ("test of %s passed", fail{i,1});
%!   catch err
%!     assert (err.identifier, "ledgerkit:patch", err.message);
%!   end_try_catch
%! endfor

%!test
%! ## The examples of the JSON Merge Patch standard: target, patch, result.
%! cases = {
%!   '{"a":"b"}', '{"a":"c"}', '{"a":"c"}'
%!   '{"a":"b"}', '{"b":"c"}', '{"a":"b","b":"c"}'
%!   '{"a":"b"}', '{"a":null}', '{}'
%!   '{"a":"b","b":"c"}', '{"a":null}', '{"b":"c"}'
%!   '{"a":["b"]}', '{"a":"c"}', '{"a":"c"}'
%!   '{"a":"c"}', '{"a":["b"]}', '{"a":["b"]}'
%!   '{"a":{"b":"c"}}', '{"a":{"b":"d","c":null}}', '{"a":{"b":"d"}}'
%!   '{"a":[{"b":"c"}]}', '{"a":[1]}', '{"a":[1]}'
%!   '["a","b"]', '["c","d"]', '["c","d"]'
%!   '{"a":"b"}', '["c"]', '["c"]'
%!   '{"a":"foo"}', 'null', 'null'
%!   '{"a":"foo"}', '"bar"', '"bar"'
%!   '{"e":null}', '{"a":1}', '{"e":null,"a":1}'
%!   '[1,2]', '{"a":"b","c":null}', '{"a":"b"}'
%!   '{}', '{"a":{"bb":{"ccc":null}}}', '{"a":{"bb":{}}}'
%! };
%! for i = 1:rows (cases)
%!   got = ledgermerge (ledgerdecode (cases{i,1}), ledgerdecode (cases{i,2}));
%!   assert (ledgerencode (got), ledgerencode (ledgerdecode (cases{i,3})),
%!           [cases{i,1} " " cases{i,2}]);
%! endfor

## The diff's first walk, which checks both trees and marks what differs,
## against the plain walk: the same patch for the same pair, whether the
## trees share their unchanged parts (as an edit leaves them), share
## nothing, or were read apart.
%!function t = apart (t)
%!  ## T made again, no container and no number shared with it.
%!  if (iscell (t))
%!    c = cell (size (t));
%!    for i = 1:numel (t)
%!      c{i} = apart (t{i});
%!    endfor
%!    t = c;
%!  elseif (isstruct (t) && isscalar (t) && isequal (fieldnames (t), {"keys"; "values"}))
%!    t = struct ("keys", {apart(t.keys)}, "values", {apart(t.values)});
%!  elseif (isnumeric (t) && ! isempty (t))
%!    t = t + zeros (size (t), class (t));
%!  endif
%!endfunction

%!function same_patch (a, b, what)
%!  plain = @(x, y) __ledgerpatch__ ("plain diff", "ledgerdiff", x, y);
%!  pairs = {a, b; apart(a), b; a, apart(b)};
%!  for j = 1:rows (pairs)
%!    [x, y] = pairs{j,:};
%!    p = ledgerdiff (x, y);
%!    q = plain (x, y);
%!    if (! isequal (p, q) || ! isequaln (ledgerpatch (x, p), y))
%!      error ("%s (pair %d): %s, plain %s", what, j, ledgerencode (p),
%!             ledgerencode (q));
%!    endif
%!  endfor
%!endfunction

%!test
%! ## Random pairs: the patch gives the second tree exactly.
%! [as, bs] = random_pairs (2000);
%! for i = 1:numel (as)
%!   p = ledgerdiff (as{i}, bs{i});
%!   if (! isequal (ledgerpatch (as{i}, p), bs{i}))
%!     error ("pair %d: %s to %s by %s", i, ledgerencode (as{i}),
%!            ledgerencode (bs{i}), ledgerencode (p));
%!   endif
%!   ## A tree and itself, or a copy of it, give no operation.
%!   assert (isempty (ledgerdiff (as{i}, as{i})));
%!   assert (isempty (ledgerdiff (as{i}, apart (as{i}))));
%! endfor

%!test
%! [as, bs] = random_pairs (2000);
%! for i = 1:numel (as)
%!   same_patch (as{i}, bs{i}, sprintf ("pair %d", i));
%!   b = ledgerdecode (ledgerencode (bs{i}));
%!   same_patch (as{i}, b, sprintf ("pair %d read apart", i));
%! endfor

%!test
%! ## Each way the first walk pairs values, or does not.
%! obj = @(k, v) struct ("keys", {k(:)}, "values", {v(:)});
%! d = @ledgerdecode;
%! a = d ('{"a":{"x":[1,2,3]},"b":2,"c":"t"}');
%! cases = {
%!   ## objects with the same keys: by position
%!   a, d('{"a":{"x":[1,2,4]},"b":2,"c":"t"}'), "same keys, a change deep in"
%!   a, d('{"a":{"x":[1,2,3]},"b":2,"c":"u"}'), "same keys, text"
%!   a, d('{"a":{"x":[1,2,3]},"b":2,"c":"t "}'), "same keys, text longer"
%!   a, d('{"b":2,"a":{"x":[1,2,4]},"c":"t"}'), "keys moved, a change in a kept one"
%!   a, d('{"a":{"x":[1,2,4]},"c":"t","b":3}'), "keys moved, changes on both sides"
%!   a, d('{"a":{"x":[1,2,3]},"b":2}'),         "a key gone"
%!   a, d('{"a":{"x":[1,2,3]},"b":2,"c":"t","d":[]}'), "a key added"
%!   a, obj({'a', 'b', 'c'}, a.values),         "keys of the other text class"
%!   a, obj({"a"; "b"; "c"}', a.values),       "keys in a row"
%!   a, obj({"a", "b", "c"}, a.values'),        "values in a row"
%!   a, struct("values", {a.values}, "keys", {a.keys}), "fields in the other order"
%!   ## keys given twice
%!   d('{"a":1,"a":2}'), d('{"a":1,"a":3}'),    "twice, a change"
%!   d('[{"a":1,"a":2},1]'), d('[{"a":1,"a":2},2]'), "twice, unchanged"
%!   d('{"a":{"b":1,"b":2}}'), d('{"a":{"b":1,"b":[2]}}'), "twice, within"
%!   obj({1, true}, {2, 3}), obj({1, true}, {2, 4}), "keys no text"
%!   obj({1, "b"}, {2, 3}), obj({2, "b"}, {2, 3}), "keys no text, changed"
%!   ## arrays
%!   d('[1,[2,3],{"k":4}]'), d('[1,[2,3],{"k":5}]'), "same length"
%!   d('[{"k":[1,2]},5,6]'), d('[{"k":[1,3]},6]'), "shorter, a change in a paired one"
%!   d('[5,{"k":[1,2]}]'), d('[5,7,{"k":[1,3]},8]'), "longer, a change in a paired one"
%!   d('[[1,2],[3]]'), {{1, 2}, {3}},           "a row of elements"
%!   d('[[1,2],[3]]'), {{1; 2}, {}},            "an empty array"
%!   ## leaves of every class
%!   d('[1,-0.0,"x",true,null,{},[]]'), d('[1,0,"x",true,null,{},[]]'), "zero and minus zero"
%!   d('[1,2]'), {int64(1); 2},                 "a class of integers"
%!   {int64(5); uint64(7)}, {int64(6); uint64(7)}, "integers of one class"
%!   {int64(5); uint64(7)}, {int64(5); uint64(8)}, "integers of one class, unsigned"
%!   d('[true,false]'), {true; 0},              "a logical value and a number"
%!   d('[true,false]'), {true; true},           "logical values"
%!   d('["x","y"]'), {"x"; 'y'},                "texts of two classes"
%!   d('[null,{}]'), {struct(); d('{}')},       "null and a struct with no fields"
%!   {NaN; 1}, {NaN; 2},                        "NaN equal to NaN"
%!   {[1 2 3]; 1}, {[1 2 4]; 1},                "numeric arrays"
%!   {single(1); 1}, {1; 1},                    "single and double"
%!   {zeros(0, 3); 1}, {zeros(3, 0); 1},        "empty of other shapes"
%!   {""; 1}, {char(zeros(1, 0)); 1},           "empty texts"
%!   d('"a"'), d('["a"]'),                      "kinds differ at the top"
%! };
%! for i = 1:rows (cases)
%!   same_patch (cases{i,1}, cases{i,2}, cases{i,3});
%! endfor

%!testif ; system ("python3 -c 'import jsonpatch' > /dev/null 2>&1") == 0
%! ## The same patches as text, applied by python3's jsonpatch.
%! [as, bs] = random_pairs (2000);
%! lines = cell (3, numel (as));
%! for i = 1:numel (as)
%!   lines(:,i) = {ledgerencode(as{i}); ledgerencode(ledgerdiff (as{i}, bs{i}));
%!                 ledgerencode(bs{i})};
%! endfor
%! src = [tempname() ".txt"];
%! py = ["import json, sys, jsonpatch\n" ...
%!       "l = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n" ...
%!       "bad = []\n" ...
%!       "for i in range(0, len(l) - 2, 3):\n" ...
%!       "    a, p, b = (json.loads(x) for x in l[i:i+3])\n" ...
%!       "    got = jsonpatch.apply_patch(a, p)\n" ...
%!       "    if json.dumps(got, sort_keys=True) != json.dumps(b, sort_keys=True):\n" ...
%!       "        bad.append(i // 3 + 1)\n" ...
%!       "print(bad[:10])\n" ...
%!       "sys.exit(1 if bad else 0)\n"];
%! unwind_protect
%!   fid = fopen (src, "w");
%!   fwrite (fid, sprintf ("%s\n", lines{:}));
%!   fclose (fid);
%!   [status, msg] = system (sprintf ("python3 -c %s %s 2>&1",
%!                                    ["'" strrep(py, "'", "'\\''") "'"], src));
%!   assert (status, 0, ["pairs that differ: " msg]);
%! unwind_protect_cleanup
%!   [~] = unlink (src);
%! end_unwind_protect

%!test
%! ## Nesting as deep as a tree can be read: walked from the heap.
%! n = 4000;
%! deep = @(v) ledgerdecode ([repmat('{"k":[', 1, n) v repmat("]}", 1, n)],
%!                           "MaxDepth", 2 * n + 1);
%! a = deep ("1");
%! b = deep ("2");
%! p = ledgerdiff (a, b);
%! assert (numel (p), 1);
%! assert (ledgerencode (ledgerpatch (a, p)), ledgerencode (b));
%! t = {struct("op", "test", "path", "", "value", {deep("2")})};
%! assert (ledgerencode (ledgerpatch (b, t)), ledgerencode (b));
%! m = ledgermerge (a, ledgerdecode ([repmat('{"k":', 1, n) "3" repmat("}", 1, n)], "MaxDepth", n + 1));
%! assert (ledgerencode (m), [repmat('{"k":', 1, n) "3.0" repmat("}", 1, n)]);
