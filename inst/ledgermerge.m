## Copyright (C) 2026 ledgerkit developers
##
## This file is part of ledgerkit, free software under the GNU General
## Public License, version 3 or later; see the file COPYING.

## -*- texinfo -*-
## @deftypefn {} {@var{tree} =} ledgermerge (@var{tree}, @var{patch})
## Return the JSON tree @var{tree} with the JSON Merge Patch @var{patch}
## merged into it.
##
## An object in @var{patch} merges into the member of the same key, member
## by member (a target that is no object becomes an empty one first); a
## member whose value is @code{null} removes that key; any other value
## replaces the member, or is added at the end of its object.  A
## @var{patch} that is no object replaces @var{tree} whole.
##
## Of a key given twice in an object of @var{tree}, a value merges into the
## last member, as @code{ledgerset} replaces it, and @code{null} removes
## every member of that key, so that @code{ledgerget} no longer finds it.
## The members of @var{patch} apply in order, so of a key it gives twice,
## the last prevails.
##
## @var{patch} is a tree or an ordinary value, made a tree as
## @code{ledgertree} makes it; in an ordinary value, @code{null} is
## @code{struct ([])} (an empty matrix is an empty array).  Only the
## objects merged into are new; everything else is shared with @var{tree}.
##
## Example:
##
## @example
## @group
## t = ledgerdecode ('@{"a": 1, "b": @{"c": 2, "d": 3@}@}');
## ledgerencode (ledgermerge (t, struct ("b", struct ("c", struct ([])))))
##   @result{} @{"a":1.0,"b":@{"d":3.0@}@}
## @end group
## @end example
##
## @seealso{ledgerpatch, ledgerdiff, ledgerset}
## @end deftypefn

function tree = ledgermerge (tree, patch)

  if (nargin != 2)
    print_usage ();
  endif
  tree = __ledgerpatch__ ("merge", "ledgermerge", tree, patch);

endfunction

%!demo
%! ## Merge settings into a configuration.
%! t = ledgerdecode ('{"name": "scan", "scanner": {"make": "X", "tesla": 3}}');
%! disp (ledgerencode (ledgermerge (t, ledgerdecode ('{"scanner": {"tesla": 7, "make": null}}'))))

%!test
%! ## Keys given twice: a value goes into the last member, null removes all.
%! t = ledgerdecode ('{"a": {"x": 1}, "b": 1, "a": {"y": 2}}');
%! cases = {
%!   '{"a": {"z": 3}}',          '{"a":{"x":1.0},"b":1.0,"a":{"y":2.0,"z":3.0}}'
%!   '{"a": 5}',                 '{"a":{"x":1.0},"b":1.0,"a":5.0}'
%!   '{"a": null}',              '{"b":1.0}'
%!   '{"c": 1, "c": 2}',         '{"a":{"x":1.0},"b":1.0,"a":{"y":2.0},"c":2.0}'
%!   '{"b": null, "b": 4}',      '{"a":{"x":1.0},"a":{"y":2.0},"b":4.0}'
%!   '{"a": null, "a": {"q": null}}', '{"b":1.0,"a":{}}'
%! };
%! for i = 1:rows (cases)
%!   assert (ledgerencode (ledgermerge (t, ledgerdecode (cases{i,1}))), cases{i,2});
%! endfor

%!test
%! ## Ordinary values; what is not merged into is shared.
%! t = ledgerdecode ('{"a": {"b": [1, 2]}, "c": {"d": 1}}');
%! u = ledgermerge (t, struct ("c", struct ("e", "x")));
%! assert (ledgerencode (u), '{"a":{"b":[1.0,2.0]},"c":{"d":1.0,"e":"x"}}');
%! assert (ledgerget (u, "/a"), ledgerget (t, "/a"));
%! assert (ledgerencode (ledgermerge (t, struct ("a", struct ([])))), '{"c":{"d":1.0}}');
%! assert (ledgermerge (t, 5), 5);

%!error <ledgermerge: the field 'keys' of an object must be a cell array> ledgermerge (struct ("keys", 1, "values", {{}}), struct ("a", 1))
%!error <Invalid call to ledgermerge> ledgermerge (1)
