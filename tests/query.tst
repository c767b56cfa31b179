## ledgerquery: each selector, segment and function on small documents and
## the bookstore, with the normalized paths; every pointer leads ledgerget
## to its value; malformed and ill-typed queries refused at their column.

## The values and paths QUERY gives in the document DOC (JSON text): the
## values as a JSON array text, the paths as a cell (empty for none).
%!function check (doc, query, values, paths)
%!  t = ledgerdecode (doc);
%!  [v, p, q] = ledgerquery (t, query);
%!  want = ledgerdecode (values);
%!  if (! isequal (v, want))
%!    error ("%s: %s, not %s", query, ledgerencode (v), values);
%!  endif
%!  if (! isequal (q, paths(:)))
%!    error ("%s: paths %s", query, strjoin (q', " "));
%!  endif
%!  for i = 1:numel (p)
%!    assert (ledgerget (t, p{i}), v{i});
%!  endfor
%!endfunction

%!function bad (query, column, what)
%!  t = ledgerdecode ('{"a": [1, {"b": 2}]}');
%!  try
%!    ledgerquery (t, query);
%!  catch err
%!    assert (err.identifier, "ledgerkit:query");
%!    want = sprintf ("at column %d of the query", column);
%!    if (isempty (strfind (err.message, want)))
%!      error ("%s: %s, not %s", query, err.message, want);
%!    endif
%!    if (isempty (strfind (err.message, what)))
%!      error ("%s: %s, not '%s'", query, err.message, what);
%!    endif
%!    return;
%!  end_try_catch
%!  error ("%s was taken", query);
%!endfunction

%!shared store
%! store = ['{"store": {"book": [' ...
%!   '{"category": "reference", "author": "Nigel Rees", "title": "Sayings of the Century", "price": 8.95},' ...
%!   '{"category": "fiction", "author": "Evelyn Waugh", "title": "Sword of Honour", "price": 12.99},' ...
%!   '{"category": "fiction", "author": "Herman Melville", "title": "Moby Dick", "isbn": "0-553-21311-3", "price": 8.99},' ...
%!   '{"category": "fiction", "author": "J. R. R. Tolkien", "title": "The Lord of the Rings", "isbn": "0-395-19395-8", "price": 22.99}],' ...
%!   '"bicycle": {"color": "red", "price": 399}}}'];

## The bookstore.
%!test
%! b = @(i) sprintf ("$['store']['book'][%d]", i);
%! books = ledgerencode (ledgerget (ledgerdecode (store), "/store/book"));
%! cases = {
%!   "$.store.book[*].author", '["Nigel Rees","Evelyn Waugh","Herman Melville","J. R. R. Tolkien"]', ...
%!     {[b(0) "['author']"], [b(1) "['author']"], [b(2) "['author']"], [b(3) "['author']"]}
%!   "$..author", '["Nigel Rees","Evelyn Waugh","Herman Melville","J. R. R. Tolkien"]', ...
%!     {[b(0) "['author']"], [b(1) "['author']"], [b(2) "['author']"], [b(3) "['author']"]}
%!   "$.store.*", ['[' books ',{"color":"red","price":399}]'], ...
%!     {"$['store']['book']", "$['store']['bicycle']"}
%!   "$.store..price", '[8.95, 12.99, 8.99, 22.99, 399]', ...
%!     {[b(0) "['price']"], [b(1) "['price']"], [b(2) "['price']"], [b(3) "['price']"], "$['store']['bicycle']['price']"}
%!   "$..book[2].author", '["Herman Melville"]', {[b(2) "['author']"]}
%!   "$..book[2].publisher", '[]', {}
%!   "$..book[-1].title", '["The Lord of the Rings"]', {[b(3) "['title']"]}
%!   "$..book[0,1].price", '[8.95, 12.99]', {[b(0) "['price']"], [b(1) "['price']"]}
%!   "$..book[:2].price", '[8.95, 12.99]', {[b(0) "['price']"], [b(1) "['price']"]}
%!   "$..book[?@.isbn].price", '[8.99, 22.99]', {[b(2) "['price']"], [b(3) "['price']"]}
%!   "$..book[?@.price<10].title", '["Sayings of the Century", "Moby Dick"]', {[b(0) "['title']"], [b(2) "['title']"]}
%! };
%! for i = 1:rows (cases)
%!   check (store, cases{i,:});
%! endfor
%! ## Every member value and array element, each once.
%! [v, p, q] = ledgerquery (ledgerdecode (store), "$..*");
%! assert (numel (v), 27);
%! assert (numel (unique (q)), 27);
%! assert (q(1:2), {"$['store']"; "$['store']['book']"});

## The root, names, the wildcard, indices, slices.
%!test
%! cases = {
%!   '{"k": "v"}', "$", '[{"k": "v"}]', {"$"}
%!   '{"o": {"j j": {"k.k": 3}}, "''": {"@": 2}}', "$.o['j j']", '[{"k.k": 3}]', {"$['o']['j j']"}
%!   '{"o": {"j j": {"k.k": 3}}, "''": {"@": 2}}', "$.o['j j']['k.k']", '[3]', {"$['o']['j j']['k.k']"}
%!   '{"o": {"j j": {"k.k": 3}}, "''": {"@": 2}}', '$.o["j j"]["k.k"]', '[3]', {"$['o']['j j']['k.k']"}
%!   '{"o": {"j j": {"k.k": 3}}, "''": {"@": 2}}', "$[""'""][""@""]", '[2]', {"$['\\'']['@']"}
%!   '{"o": {"j": 1, "k": 2}, "a": [5, 3]}', "$[*]", '[{"j": 1, "k": 2}, [5, 3]]', {"$['o']", "$['a']"}
%!   '{"o": {"j": 1, "k": 2}, "a": [5, 3]}', "$.o[*]", '[1, 2]', {"$['o']['j']", "$['o']['k']"}
%!   '{"o": {"j": 1, "k": 2}, "a": [5, 3]}', "$.o[*, *]", '[1, 2, 1, 2]', {"$['o']['j']", "$['o']['k']", "$['o']['j']", "$['o']['k']"}
%!   '{"o": {"j": 1, "k": 2}, "a": [5, 3]}', "$.a[*]", '[5, 3]', {"$['a'][0]", "$['a'][1]"}
%!   '["a", "b"]', "$[1]", '["b"]', {"$[1]"}
%!   '["a", "b"]', "$[-2]", '["a"]', {"$[0]"}
%!   '["a", "b"]', "$[2]", '[]', {}
%!   '["a", "b"]', "$[-3]", '[]', {}
%!   '{"0": 1}', "$[0]", '[]', {}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[1:3]", '["b", "c"]', {"$[1]", "$[2]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[5:]", '["f", "g"]', {"$[5]", "$[6]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[1:5:2]", '["b", "d"]', {"$[1]", "$[3]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[5:1:-2]", '["f", "d"]', {"$[5]", "$[3]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[::-1]", '["g", "f", "e", "d", "c", "b", "a"]', {"$[6]", "$[5]", "$[4]", "$[3]", "$[2]", "$[1]", "$[0]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[-2:]", '["f", "g"]', {"$[5]", "$[6]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[:-5:-3]", '["g", "d"]', {"$[6]", "$[3]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[0:7:0]", '[]', {}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[-100:100:3]", '["a", "d", "g"]', {"$[0]", "$[3]", "$[6]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[ 1 : 2 ]", '["b"]', {"$[1]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[0, 3]", '["a", "d"]', {"$[0]", "$[3]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[0:2, 5]", '["a", "b", "f"]', {"$[0]", "$[1]", "$[5]"}
%!   '["a", "b", "c", "d", "e", "f", "g"]', "$[0, 0]", '["a", "a"]', {"$[0]", "$[0]"}
%!   '{"a": 1}', "$[1:2]", '[]', {}
%!   '{"a": 1}', "$.a[*]", '[]', {}
%! };
%! for i = 1:rows (cases)
%!   check (cases{i,:});
%! endfor

## Descendants, null, and the normalized paths' escapes.
%!test
%! d = '{"o": {"j": 1, "k": 2}, "a": [5, 3, [{"j": 4}, {"k": 6}]]}';
%! n = '{"a": null, "b": [null], "c": [{}], "null": 1}';
%! cases = {
%!   d, "$..j", '[1, 4]', {"$['o']['j']", "$['a'][2][0]['j']"}
%!   d, "$..[0]", '[5, {"j": 4}]', {"$['a'][0]", "$['a'][2][0]"}
%!   d, "$..*", '[{"j": 1, "k": 2}, [5, 3, [{"j": 4}, {"k": 6}]], 1, 2, 5, 3, [{"j": 4}, {"k": 6}], {"j": 4}, {"k": 6}, 4, 6]', ...
%!      {"$['o']", "$['a']", "$['o']['j']", "$['o']['k']", "$['a'][0]", "$['a'][1]", "$['a'][2]", "$['a'][2][0]", "$['a'][2][1]", "$['a'][2][0]['j']", "$['a'][2][1]['k']"}
%!   d, "$..[*]", '[{"j": 1, "k": 2}, [5, 3, [{"j": 4}, {"k": 6}]], 1, 2, 5, 3, [{"j": 4}, {"k": 6}], {"j": 4}, {"k": 6}, 4, 6]', ...
%!      {"$['o']", "$['a']", "$['o']['j']", "$['o']['k']", "$['a'][0]", "$['a'][1]", "$['a'][2]", "$['a'][2][0]", "$['a'][2][1]", "$['a'][2][0]['j']", "$['a'][2][1]['k']"}
%!   d, "$..o", '[{"j": 1, "k": 2}]', {"$['o']"}
%!   d, "$.o..[*, *]", '[1, 2, 1, 2]', {"$['o']['j']", "$['o']['k']", "$['o']['j']", "$['o']['k']"}
%!   d, "$.a..[0, 1]", '[5, 3, {"j": 4}, {"k": 6}]', {"$['a'][0]", "$['a'][1]", "$['a'][2][0]", "$['a'][2][1]"}
%!   n, "$.a", '[null]', {"$['a']"}
%!   n, "$.a[0]", '[]', {}
%!   n, "$.a.d", '[]', {}
%!   n, "$.b[0]", '[null]', {"$['b'][0]"}
%!   n, "$.b[*]", '[null]', {"$['b'][0]"}
%!   n, "$.b[?@]", '[null]', {"$['b'][0]"}
%!   n, "$.b[?@==null]", '[null]', {"$['b'][0]"}
%!   n, "$.c[?@.d==null]", '[]', {}
%!   n, "$.null", '[1]', {"$['null']"}
%!   '{"\u000b": 1, "a": 2}', '$["\u000B"]', '[1]', {"$['\\u000b']"}
%!   '{"\u000b": 1, "a": 2}', '$["\u0061"]', '[2]', {"$['a']"}
%!   '{"\b\f\n\r\t\\''/": 1}', '$.*', '[1]', {"$['\\b\\f\\n\\r\\t\\\\\\'/']"}
%!   '{"é😀": 1}', '$.é😀', '[1]', {"$['é😀']"}
%!   '{"é😀": 1}', '$["\u00e9\ud83d\ude00"]', '[1]', {"$['é😀']"}
%!   '{"a/b~c": 1}', '$["a/b~c"]', '[1]', {"$['a/b~c']"}
%! };
%! for i = 1:rows (cases)
%!   check (cases{i,:});
%! endfor

## Filters: comparisons, logic, existence, nesting.
%!test
%! f = ['{"a": [3, 5, 1, 2, 4, 6, {"b": "j"}, {"b": "k"}, {"b": {}}, {"b": "kilo"}],' ...
%!      ' "o": {"p": 1, "q": 2, "r": 3, "s": 5, "t": {"u": 6}}, "e": "f"}'];
%! all10 = '[3, 5, 1, 2, 4, 6, {"b": "j"}, {"b": "k"}, {"b": {}}, {"b": "kilo"}]';
%! a = @(varargin) cellfun (@(i) sprintf ("$['a'][%d]", i), varargin, "uniformoutput", false);
%! cases = {
%!   "$.a[?@.b == 'kilo']", '[{"b": "kilo"}]', a(9)
%!   "$.a[?(@.b == 'kilo')]", '[{"b": "kilo"}]', a(9)
%!   "$.a[?@>3.5]", '[5, 4, 6]', a(1, 4, 5)
%!   "$.a[?@.b]", '[{"b": "j"}, {"b": "k"}, {"b": {}}, {"b": "kilo"}]', a(6, 7, 8, 9)
%!   "$[?@.*]", ['[' all10 ', {"p": 1, "q": 2, "r": 3, "s": 5, "t": {"u": 6}}]'], {"$['a']", "$['o']"}
%!   "$[?@[?@.b]]", ['[' all10 ']'], {"$['a']"}
%!   "$.o[?@<3, ?@<3]", '[1, 2, 1, 2]', {"$['o']['p']", "$['o']['q']", "$['o']['p']", "$['o']['q']"}
%!   "$.a[?@<2 || @.b == ""k""]", '[1, {"b": "k"}]', a(2, 7)
%!   "$.a[?match(@.b, ""[jk]"")]", '[{"b": "j"}, {"b": "k"}]', a(6, 7)
%!   "$.a[?search(@.b, ""[jk]"")]", '[{"b": "j"}, {"b": "k"}, {"b": "kilo"}]', a(6, 7, 9)
%!   "$.o[?@>1 && @<4]", '[2, 3]', {"$['o']['q']", "$['o']['r']"}
%!   "$.o[?@.u || @.x]", '[{"u": 6}]', {"$['o']['t']"}
%!   "$.a[?@.b == $.x]", '[3, 5, 1, 2, 4, 6]', a(0, 1, 2, 3, 4, 5)
%!   "$.a[?@ == @]", all10, a(0, 1, 2, 3, 4, 5, 6, 7, 8, 9)
%!   "$.a[?!@.b]", '[3, 5, 1, 2, 4, 6]', a(0, 1, 2, 3, 4, 5)
%!   "$.a[?!(@ < 3 || @.b)]", '[3, 5, 4, 6]', a(0, 1, 4, 5)
%!   "$.a[?@ > 1 && @ < 5 || @.b == 'j']", '[3, 2, 4, {"b": "j"}]', a(0, 3, 4, 6)
%!   "$.a[?@ > 1 && (@ < 5 || @.b == 'j')]", '[3, 2, 4]', a(0, 3, 4)
%!   "$.a[? @ >= 5 ]", '[5, 6]', a(1, 5)
%!   "$.a[?@ != 3 && @ <= 2]", '[1, 2]', a(2, 3)
%!   "$.a[?@.b > 'j']", '[{"b": "k"}, {"b": "kilo"}]', a(7, 9)
%!   "$.a[?$.e == 'f' && @ == 1]", '[1]', a(2)
%!   "$.a[?@ == 3.0 || @ == 5e0 || @ == 0.1e1]", '[3, 5, 1]', a(0, 1, 2)
%!   "$..[?@ == 6]", '[6, 6]', {"$['a'][5]", "$['o']['t']['u']"}
%! };
%! for i = 1:rows (cases)
%!   check (f, cases{i,:});
%! endfor

## The comparisons' table: the filter $[?X] on a one-element array holds
## when the comparison X is true.
%!test
%! doc = '[{"obj": {"x": "y"}, "arr": [2, 3]}]';
%! cases = {
%!   "$.absent1 == $.absent2", true;   "$.absent1 <= $.absent2", true
%!   "$.absent == 'g'", false;         "$.absent1 != $.absent2", false
%!   "$.absent != 'g'", true;          "1 <= 2", true
%!   "1 > 2", false;                   "13 == '13'", false
%!   "'a' <= 'b'", true;               "'a' > 'b'", false
%!   "@.obj == @.arr", false;          "@.obj != @.arr", true
%!   "@.obj == @.obj", true;           "@.obj != @.obj", false
%!   "@.arr == @.arr", true;           "@.arr != @.arr", false
%!   "@.obj == 17", false;             "@.obj != 17", true
%!   "@.obj <= @.arr", false;          "@.obj < @.arr", false
%!   "@.obj <= @.obj", true;           "@.arr <= @.arr", true
%!   "1 <= @.arr", false;              "1 >= @.arr", false
%!   "1 > @.arr", false;               "1 < @.arr", false
%!   "true <= true", true;             "true > true", false
%!   "null == null", true;             "null != false", true
%!   "-0 == 0", true;                  "1 == 1.0", true
%!   "'é' > 'z'", true;                "'' < 'a'", true
%!   "9007199254740993 == 9007199254740992", false
%!   "9007199254740993 > 9007199254740992", true
%!   "-9007199254740993 < -9007199254740992", true
%! };
%! t = ledgerdecode (doc);
%! for i = 1:rows (cases)
%!   got = ! isempty (ledgerquery (t, ["$[?" cases{i,1} "]"]));
%!   if (got != cases{i,2})
%!     error ("%s gave %d", cases{i,1}, got);
%!   endif
%! endfor

## Numbers by value whatever their class; 64-bit integers exactly.
%!test
%! t = ledgerdecode ('[9007199254740993, 9007199254740992, 2, -9223372036854775808]');
%! assert (ledgerquery (t, "$[?@ == 9007199254740993]"), {uint64(9007199254740993)});
%! assert (ledgerquery (t, "$[?@ > 9007199254740992]"), {uint64(9007199254740993)});
%! assert (ledgerquery (t, "$[?@ < -9223372036854775807]"), {intmin("int64")});
%! h = {int8(2); single(2.5); uint64(2); true};
%! assert (ledgerquery (h, "$[?@ == 2]"), {int8(2); uint64(2)});
%! assert (ledgerquery (h, "$[?@ > 2]"), {single(2.5)});
%! ## Objects equal whatever their order; of a key twice, the last counts.
%! t = ledgerdecode ('[{"a": 1, "b": 2}, {"b": 2, "a": 1}, {"a": 0, "a": 1, "b": 2}, {"a": 1}]');
%! assert (numel (ledgerquery (t, "$[?@ == $[0]]")), 3);
%! ## A name gives the last of a key given twice, the wildcard each.
%! t = ledgerdecode ('{"k": 1, "k": 2}');
%! [v, p, q] = ledgerquery (t, "$.k");
%! assert ({v, p, q}, {{2}, {"/k"}, {"$['k']"}});
%! assert (ledgerquery (t, "$.*"), {1; 2});
%! assert (ledgerquery (t, "$[?@ == 1]"), {1});

## Trees built by hand: number and logical keys, numeric arrays and row
## cells as arrays; every pointer still leads ledgerget to its value.
%!test
%! h = struct ("keys", {{"v", 2, true}}, "values", {{[5 6 7], {1, "r"}, 9}});
%! cases = {
%!   "$.v[1]",              {6},        {"/v/1"},   {"$['v'][1]"}
%!   "$['2'][-1]",          {"r"},      {"/2/1"},   {"$['2'][1]"}
%!   "$.true",              {9},        {"/true"},  {"$['true']"}
%!   "$.v[?@ > 5]",         {6; 7},     {"/v/1"; "/v/2"}, {"$['v'][1]"; "$['v'][2]"}
%!   "$[?length(@) == 3]",  {[5 6 7]},  {"/v"},     {"$['v']"}
%!   "$..[::-2]",           {7; 5; "r"}, {"/v/2"; "/v/0"; "/2/1"}, {"$['v'][2]"; "$['v'][0]"; "$['2'][1]"}
%! };
%! for i = 1:rows (cases)
%!   [v, p, q] = ledgerquery (h, cases{i,1});
%!   assert ({v, p, q}, cases(i,2:4), 0);
%!   for k = 1:numel (p)
%!     assert (ledgerget (h, p{k}), v{k});
%!   endfor
%! endfor

## The short way a query of one node is read (names and indices only)
## against the general walk that value() and count() take, the oracle, on
## random documents.
%!function t = random_json (depth)
%!  k = randi (7);
%!  if (depth > 3)
%!    k = min (k, 4);
%!  endif
%!  switch (k)
%!    case 1
%!      t = sprintf ("%d", randi ([0 2]));
%!    case 2
%!      t = {"null", "true", "\"a\"", "1.0"}{randi (4)};
%!    case 3
%!      t = "[]";
%!    case 4
%!      t = "{}";
%!    case {5, 6}
%!      n = randi (4);
%!      e = arrayfun (@(i) random_json (depth + 1), 1:n, "uniformoutput", false);
%!      t = ["[" strjoin(e, ",") "]"];
%!    otherwise
%!      n = randi (4);
%!      e = arrayfun (@(i) sprintf ('"%s": %s', "abab"(i), random_json (depth + 1)), 1:n, "uniformoutput", false);
%!      t = ["{" strjoin(e, ",") "}"];
%!  endswitch
%!endfunction

%!test
%! rand ("seed", 27);
%! singular = {"@", "@.a", "@.a.b", "@[0]", "@[-1].a", "@['b'][1]", "@[1][0]", "$.a", "$[0].b"};
%! for n = 1:60
%!   t = ledgerdecode (random_json (0));
%!   for q = singular
%!     for lit = {"1", "null", "'a'", "true"}
%!       fast = ledgerquery (t, sprintf ("$..[?%s == %s]", q{1}, lit{1}));
%!       slow = ledgerquery (t, sprintf ("$..[?value(%s) == %s]", q{1}, lit{1}));
%!       assert (fast, slow);
%!     endfor
%!     assert (ledgerquery (t, sprintf ("$..[?%s]", q{1})),
%!             ledgerquery (t, sprintf ("$..[?count(%s) > 0]", q{1})));
%!   endfor
%! endfor

## Functions.
%!test
%! d = ['[{"s": "abc", "a": [1, 2, 3], "o": {"x": 1, "y": 2}, "n": 5, "d": "1974-05-11"},' ...
%!      ' {"s": "éé😀", "a": [], "o": {}, "d": "1974-05-x", "c": {"c": {"color": "red"}}},' ...
%!      ' {"s": "Bob", "t": "bab", "c": [{"color": "red"}, {"color": "blue"}]}]'];
%! cases = {
%!   "$[?length(@.s) == 3].s", '["abc", "éé😀", "Bob"]'
%!   "$[?length(@.a) == 3].n", '[5]'
%!   "$[?length(@.a) == 0].d", '["1974-05-x"]'
%!   "$[?length(@.o) == 2].n", '[5]'
%!   "$[?length(@.n) >= 0].n", '[]'
%!   "$[?length(@.absent) == 0]", '[]'
%!   "$[?length('ab') == 2].s", '["abc", "éé😀", "Bob"]'
%!   "$[?length(@) == 5].n", '[5]'
%!   "$[?count(@.*) == 5].n", '[5]'
%!   "$[?count(@..color) == 2].s", '["Bob"]'
%!   "$[?count(@.absent) == 0].s", '["abc", "éé😀", "Bob"]'
%!   "$[?match(@.d, '1974-05-..')].n", '[5]'
%!   "$[?match(@.s, 'b')].n", '[]'
%!   "$[?search(@.s, 'b')].s", '["abc", "Bob"]'
%!   "$[?search(@.s, '[BR]ob')].s", '["Bob"]'
%!   "$[?match(@.s, '\\\\p{Ll}\\\\p{Ll}\\\\P{L}')].s", '["éé😀"]'
%!   "$[?match(@.s, '\\\\p{Lu}.*')].s", '["Bob"]'
%!   "$[?match(@.s, '..\\\\p{So}')].s", '["éé😀"]'
%!   "$[?match(@.s, @.t)].s", '[]'
%!   "$[?search(@.t, 'a')].s", '["Bob"]'
%!   "$[?match(@.s, 'a(b')].s", '[]'
%!   "$[?match(@.n, '5')].s", '[]'
%!   "$[?value(@..color) == 'red'].s", '["éé😀"]'
%!   "$[?value(@.a[0]) == 1].n", '[5]'
%!   "$[?!match(@.s, '[a-c]+')].s", '["éé😀", "Bob"]'
%! };
%! for i = 1:rows (cases)
%!   t = ledgerdecode (d);
%!   v = ledgerquery (t, cases{i,1});
%!   want = ledgerdecode (cases{i,2});
%!   if (! isequal (v, want))
%!     error ("%s: %s, not %s", cases{i,1}, ledgerencode (v), cases{i,2});
%!   endif
%! endfor

## I-Regexp: what it allows, what it refuses (then no match), and the
## characters the engine would read otherwise taken as they are.
%!test
%! cases = {
%!   "a.c", "abc", true;          "a.c", "a\nc", false
%!   "a.c", "a\rc", false;        "[^a]", "\n", true
%!   "a|b", "b", true;            "(ab)+", "abab", true
%!   "a{2,3}", "aaa", true;       "a{2,3}", "aaaa", false
%!   "a{2,}", "aaaaa", true;      "a{2}", "aa", true
%!   "$", "$", true;              "^", "^", true
%!   "a$", "a$", true;            "\\^\\.", "^.", true
%!   "[a-c-]", "-", true;         "[-a]", "-", true
%!   "[\\p{N}]+", "12", true;     "\\p{Nd}", "٣", true
%!   "\\P{L}", "é", false;        "\\p{L}", "é", true
%!   "\\t\\n", "\t\n", true;      "\\\\", "\\", true
%!   "#", "#", true;              "a b", "a b", true
%!   "\\d", "1", false;           "\\w", "a", false
%!   "(?:a)", "a", false;         "a{3,2}", "aaa", false
%!   "[]", "]", false;            "[^]", "^", false
%!   "[a-]b]", "ab", false;       "a**", "a", false
%!   "(a", "a", false;            "a)", "a", false
%!   "\\p{Xx}", "a", false;       "\\p{IsBasicLatin}", "a", false
%!   "[z-a]", "b", false;         "*a", "a", false
%!   "{", "{", false;             "a{,2}", "a", false
%!   "[a\\-z]", "-", true;        "\\u0041", "A", false
%! };
%! for i = 1:rows (cases)
%!   t = {cases{i,2}};
%!   q = sprintf ("$[?match(@, '%s')]", strrep (strrep (cases{i,1}, "\\", "\\\\"), "'", "\\'"));
%!   got = ! isempty (ledgerquery (t, q));
%!   if (got != cases{i,3})
%!     error ("%s on %s gave %d", cases{i,1}, cases{i,2}, got);
%!   endif
%!   ## The same pattern from the document, not the query.
%!   t = ledgerdecode (sprintf ('[{"s": %s, "p": %s}]', ledgerencode (cases{i,2}), ledgerencode (cases{i,1})));
%!   assert (! isempty (ledgerquery (t, "$[?match(@.s, @.p)]")), cases{i,3});
%! endfor
%! ## Text that is no UTF-8 matches nothing.
%! assert (ledgerquery ({char([97 255])}, "$[?search(@, 'a')]"), cell (0, 1));
%! ## An I-Regexp the engine cannot take is a fault, not a failed match.
%! try
%!   ledgerquery ({"aaa"}, "$[?match(@, '(a{60000}){60000}')]");
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "ledgerkit:query");
%!   assert (regexp (err.message, "^ledgerquery: the regular expression engine failed: .* at column 4 of the query:", "once"), 1);
%! end_try_catch

## Malformed and ill-typed queries: refused with their column.
%!test
%! cases = {
%!   "",                  1,  "a query starts with '$'"
%!   " $",                1,  "a query starts with '$'"
%!   "$ ",                2,  "blank space after the query"
%!   "$.a ",              4,  "blank space after the query"
%!   "$a",                2,  "unexpected text"
%!   "$.",                3,  "a name or '*' after '.'"
%!   "$.1a",              3,  "a name or '*' after '.'"
%!   "$. a",              3,  "a name or '*' after '.'"
%!   "$..",               4,  "a name, '*' or '[' after '..'"
%!   "$...a",             4,  "a name, '*' or '[' after '..'"
%!   "$[",                3,  "a selector is missing"
%!   "$[]",               3,  "a selector is missing"
%!   "$[1",               4,  "missing ',' or ']'"
%!   "$[1,]",             5,  "a selector is missing"
%!   "$[01]",             3,  "leading zeros"
%!   "$[-0]",             3,  "\"-0\" is no integer"
%!   "$[9007199254740992]", 3, "out of the range"
%!   "$[-9007199254740992]", 3, "out of the range"
%!   "$[1:9007199254740992]", 5, "out of the range"
%!   "$[::-9007199254740992]", 5, "out of the range"
%!   "$['a",              3,  "unterminated string"
%!   "$['a\\",            3,  "unterminated string"
%!   "$['\\q']",          4,  "invalid escape"
%!   "$['\\ud800']",      4,  "a high surrogate without a low one"
%!   "$['\\udc00']",      4,  "a low surrogate without a high one"
%!   "$['\\u12']",        4,  "invalid \\u escape"
%!   ["$['" char(9) "']"], 4, "a control character"
%!   "$[?@.a = 1]",       8,  "'=' is no comparison"
%!   "$[?@.a == ]",       11, "expected a query, a literal or a function"
%!   "$[?1]",             4,  "a literal cannot stand alone"
%!   "$[?true]",          4,  "a literal cannot stand alone"
%!   "$[?@.a && 1]",      11, "a literal cannot stand alone"
%!   "$[?!1]",            5,  "'!' applies to a query"
%!   "$[?@.* == 1]",      4,  "can be compared"
%!   "$[?1 == @..a]",     9,  "can be compared"
%!   "$[?@[1:2] == 1]",   4,  "can be compared"
%!   "$[?@['a','b'] == 1]", 4, "can be compared"
%!   "$[?length(@.*) < 3]", 11, "must be a value"
%!   "$[?count(1) == 1]", 10, "must be a query"
%!   "$[?count(@.a == 1) == 1]", 10, "must be a query"
%!   "$[?length(@.a)]",   4,  "gives a value, not true or false"
%!   "$[?value(@..a)]",   4,  "gives a value, not true or false"
%!   "$[?match(@.a, 'x') == true]", 4, "cannot be compared"
%!   "$[?foo(@.a)]",      4,  "unknown function 'foo'"
%!   "$[?length(@.a, 1) == 1]", 16, "too many arguments"
%!   "$[?match(@.a) == 1]", 13, "takes 2 arguments"
%!   "$[?length (@.a) == 1]", 4, "expected a query, a literal or a function"
%!   "$[?(@.a]",          8,  "missing ')'"
%!   "$[?@.a == 01]",     11, "leading zeros"
%!   "$[?@.a == 1.]",     13, "a digit is missing after '.'"
%!   "$[?@.a == 1e]",     13, "a digit is missing in the exponent"
%!   "$[?@.a == 1e999]",  11, "out of range"
%!   "$[?@.a == nul]",    11, "expected a query, a literal or a function"
%!   "$[?@.a === 1]",     10, "expected a query, a literal or a function"
%!   "$.é[?@ == 'ü'] x",  15, "blank space after the query"
%!   ["$['" char(255) "']"], 4, "not UTF-8"
%!   ["$[?" repmat("(", 1, 70) "@" repmat(")", 1, 70) "]"], 67, "nests deeper than 64 levels"
%! };
%! for i = 1:rows (cases)
%!   bad (cases{i,:});
%! endfor

## The message shows the query with a caret under the fault.
%!test
%! try
%!   ledgerquery ({}, "$.a[?@.b = 1]");
%! catch err
%!   assert (err.message, ["ledgerquery: '=' is no comparison: use '==' at column 10 of the query:\n" ...
%!                         "    $.a[?@.b = 1]\n" ...
%!                         "             ^"]);
%! end_try_catch

## Deep nesting in the document takes no stack; Ctrl-C aside, a query over
## a document nested 10000 deep ends.
%!test
%! deep = ledgerdecode ([repmat("[", 1, 9999) "7" repmat("]", 1, 9999)], "MaxDepth", 10000);
%! [v, p] = ledgerquery (deep, "$..*");
%! assert (numel (v), 9999);
%! assert (v{end}, 7);
%! assert (ledgerget (deep, p{end}), 7);
%! assert (ledgerquery (deep, "$..[?@ == 7]"), {7});
%! assert (numel (ledgerquery (deep, "$..[?@ == @]")), 9999);

%!function c = ifelse_cell (keep, x)
%!  if (keep)
%!    c = {x};
%!  else
%!    c = cell (0, 1);
%!  endif
%!endfunction

## The same query asked again, and a loop over many trees.
%!test
%! docs = arrayfun (@(i) ledgerdecode (sprintf ('{"n": %d}', i)), 1:20, "uniformoutput", false);
%! for k = 1:3
%!   for i = 1:numel (docs)
%!     for q = {"$.n", "$[?@ > 10]", "$.*", "$['n']", "$..n", "$[?@ == 3]", "$", "$[*]", "$.x"}
%!       v = ledgerquery (docs{i}, q{1});
%!     endfor
%!     assert (ledgerquery (docs{i}, "$[?@ > 10]"), ifelse_cell (i > 10, i));
%!   endfor
%! endfor
