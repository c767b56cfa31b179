## Copyright (C) 2026 ledgerkit developers
##
## This file is part of ledgerkit, free software under the GNU General
## Public License, version 3 or later; see the file COPYING.

## -*- texinfo -*-
## @deftypefn {} {@var{patch} =} ledgerdiff (@var{a}, @var{b})
## Return the JSON Patch that turns the JSON tree @var{a} into @var{b}.
##
## @var{patch} is a tree, an n-by-1 cell of operation objects:
## @code{ledgerencode} gives the patch document, and
## @code{ledgerpatch (@var{a}, @var{patch})} is equal to @var{b} as
## @code{isequal} sees it, member order, keys given twice and classes
## included.
##
## Parts that are the same give no operation; parts the two trees share
## (as @code{ledgerset} leaves them) are passed over at once.  Both trees
## are checked whole, but for the parts they share: a malformed value in
## either is refused.  Objects are
## compared member by member: a member that is gone is removed, a new one
## added; since an added member goes at the end, members whose order
## changed are removed and added again.  Arrays are compared by their
## longest common run of equal elements, so an element put in or taken out
## is one @qcode{"add"} or @qcode{"remove"}; where that search would take
## too long (thousands of edits in a long array), the elements are
## compared position by position instead.  Where a difference
## cannot be said member by member (a key given twice, a key that is no
## text, a container of another shape or class) the nearest value that
## holds it is replaced whole.
##
## Example:
##
## @example
## @group
## a = ledgerdecode ('@{"n": 1, "list": [1, 2, 3]@}');
## b = ledgerdecode ('@{"n": 2, "list": [1, 3]@}');
## ledgerencode (ledgerdiff (a, b))
##   @result{} [@{"op":"replace","path":"/n","value":2.0@},@{"op":"remove","path":"/list/1"@}]
## @end group
## @end example
##
## @seealso{ledgerpatch, ledgermerge}
## @end deftypefn

function patch = ledgerdiff (a, b)

  if (nargin != 2)
    print_usage ();
  endif
  patch = __ledgerpatch__ ("diff", "ledgerdiff", a, b);

endfunction

%!demo
%! ## The patch between two versions of a document.
%! a = ledgerdecode ('{"name": "scan", "echo": [0.01, 0.03], "old": true}');
%! b = ledgerdecode ('{"name": "rest", "echo": [0.01, 0.02, 0.03]}');
%! disp (ledgerencode (ledgerdiff (a, b), "Pretty", true))

%!test
%! ## Small cases: the patch, and that it gives B.
%! cases = {
%!   '{"a":1}',          '{"a":1}',          '[]'
%!   '{"a":1}',          '{"a":2}',          '[{"op":"replace","path":"/a","value":2.0}]'
%!   '{"a":1,"b":2}',    '{"a":1}',          '[{"op":"remove","path":"/b"}]'
%!   '{"a":1}',          '{"a":1,"b":2}',    '[{"op":"add","path":"/b","value":2.0}]'
%!   '{"a":1,"b":2}',    '{"b":2,"a":1}',    '[{"op":"remove","path":"/a"},{"op":"add","path":"/a","value":1.0}]'
%!   '[1,2,3]',          '[1,3]',            '[{"op":"remove","path":"/1"}]'
%!   '[1,3]',            '[1,2,3]',          '[{"op":"add","path":"/1","value":2.0}]'
%!   '[1,2,3]',          '[1,5,3]',          '[{"op":"replace","path":"/1","value":5.0}]'
%!   '[[1,2],3]',        '[[1,4],3]',        '[{"op":"replace","path":"/0/1","value":4.0}]'
%!   '{"a":1,"a":2}',    '{"a":2}',          '[{"op":"replace","path":"","value":{"a":2.0}}]'
%!   '{"x":{"a":1,"a":2}}', '{"x":{"a":3,"a":2}}', '[{"op":"replace","path":"/x","value":{"a":3.0,"a":2.0}}]'
%!   '1',                '"1"',              '[{"op":"replace","path":"","value":"1"}]'
%!   '{"a/~":1}',        '{"a/~":2}',        '[{"op":"replace","path":"/a~1~0","value":2.0}]'
%! };
%! for i = 1:rows (cases)
%!   a = ledgerdecode (cases{i,1});
%!   b = ledgerdecode (cases{i,2});
%!   p = ledgerdiff (a, b);
%!   assert (ledgerencode (p), cases{i,3});
%!   assert (isequal (ledgerpatch (a, p), b), cases{i,2});
%! endfor

%!test
%! ## Classes and shapes the text cannot say come back too.
%! a = ledgerdecode ('{"n": 1, "l": [1, 2]}');
%! cases = {ledgerset(a, "/n", int64 (1)), ledgerset(a, "/l", {1, 2}),
%!          ledgerset(a, "/n", [1 2 3]), ledgerset(a, "/n", true)};
%! for i = 1:numel (cases)
%!   assert (isequal (ledgerpatch (a, ledgerdiff (a, cases{i})), cases{i}));
%! endfor
%! b = struct ("keys", {{"n"; 2}}, "values", {{1; 2}});
%! assert (isequal (ledgerpatch (a, ledgerdiff (a, b)), b));

%!test
%! ## Shared parts give nothing; a long array changed throughout stays
%! ## within its bound and is still right.
%! a = ledgerdecode (['{"big": [' strjoin(repmat({"1"}, 1, 5000), ",") '], "x": 1}']);
%! b = ledgerset (a, "/x", 2);
%! assert (ledgerencode (ledgerdiff (a, b)), '[{"op":"replace","path":"/x","value":2.0}]');
%! c = ledgerset (a, "/big", num2cell ((1:4000)'));
%! assert (isequal (ledgerpatch (a, ledgerdiff (a, c)), c));
%! ## A few elements put in and taken out of a long array: one operation
%! ## each.
%! a = ledgerdecode (['[' strjoin(arrayfun (@num2str, 1:3000, "uniformoutput", false), ",") ']']);
%! ops = struct ("op", {"remove", "add", "add"}, "path", {"/10", "/2000", "/-"},
%!               "value", {[], "y", 1});
%! b = ledgerpatch (a, ops);
%! p = ledgerdiff (a, b);
%! assert (ledgerencode (p), ['[{"op":"remove","path":"/10"},' ...
%!                            '{"op":"add","path":"/2000","value":"y"},' ...
%!                            '{"op":"add","path":"/3000","value":1.0}]']);
%! assert (isequal (ledgerpatch (a, p), b));

%!error <ledgerdiff: a 1x1 function_handle cannot be written as JSON \(at /f\)> ledgerdiff (ledgerdecode ('{"f":1}'), struct ("keys", {{"f"}}, "values", {{@sin}}))
%!error <Invalid call to ledgerdiff> ledgerdiff (1)
