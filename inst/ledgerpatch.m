## Copyright (C) 2026 ledgerkit developers
##
## This file is part of ledgerkit, free software under the GNU General
## Public License, version 3 or later; see the file COPYING.

## -*- texinfo -*-
## @deftypefn {} {@var{tree} =} ledgerpatch (@var{tree}, @var{patch})
## Return the JSON tree @var{tree} changed by the JSON Patch @var{patch}.
##
## @var{patch} is an array of operations: a tree, as @code{ledgerdecode}
## reads a patch document, or its ordinary value, as @code{jsondecode}
## gives it (a struct array or a cell of structs).  Each operation is an
## object with the members @qcode{"op"} (@qcode{"add"}, @qcode{"remove"},
## @qcode{"replace"}, @qcode{"move"}, @qcode{"copy"} or @qcode{"test"}),
## @qcode{"path"}, and @qcode{"value"} or @qcode{"from"} as the operation
## needs.  Paths are JSON Pointers, walked as @code{ledgerget} walks them:
## of a key given twice in an object, the last member is the one addressed
## (and the one removed).  @qcode{"test"} compares JSON values: numbers by
## value whatever their class, objects whatever their member order.
##
## The operations apply in turn, all or nothing: a fault (an unknown
## operation, a missing or ill-typed member, a path that leads nowhere, a
## failed test, a move into the value's own member) raises an error with
## the identifier @qcode{"ledgerkit:patch"} naming the operation (counted
## from 1), its @qcode{"op"} and its @qcode{"path"}.  Only the objects and
## arrays on the changed paths are new; everything else is shared with
## @var{tree}, which itself stays as it was.
##
## Example:
##
## @example
## @group
## t = ledgerdecode ('@{"a": 1, "b": [1, 2]@}');
## p = ledgerdecode (['[@{"op": "remove", "path": "/a"@},' ...
##                    ' @{"op": "add", "path": "/b/1", "value": 5@}]']);
## ledgerencode (ledgerpatch (t, p))
##   @result{} @{"b":[1.0,5.0,2.0]@}
## @end group
## @end example
##
## @seealso{ledgerdiff, ledgermerge, ledgerset, ledgerget}
## @end deftypefn

function tree = ledgerpatch (tree, patch)

  if (nargin != 2)
    print_usage ();
  endif
  tree = __ledgerpatch__ ("patch", "ledgerpatch", tree, patch);

endfunction

%!demo
%! ## Apply a patch document to a configuration.
%! t = ledgerdecode ('{"name": "scan", "echo": [0.01, 0.03]}');
%! p = ledgerdecode (['[{"op": "test", "path": "/name", "value": "scan"},' ...
%!                    ' {"op": "add", "path": "/echo/-", "value": 0.05},' ...
%!                    ' {"op": "replace", "path": "/name", "value": "rest"}]']);
%! disp (ledgerencode (ledgerpatch (t, p), "Pretty", true))

%!shared t
%! t = ledgerdecode ('{"a": {"b": [10, 20]}, "d": 1, "d": 2}');

%!test
%! ## One operation each, on a tree and as jsondecode gives it.
%! cases = {
%!   '{"op":"add","path":"/a/b/1","value":5}',          '{"a":{"b":[10.0,5.0,20.0]},"d":1.0,"d":2.0}'
%!   '{"op":"add","path":"/a/b/-","value":5}',          '{"a":{"b":[10.0,20.0,5.0]},"d":1.0,"d":2.0}'
%!   '{"op":"add","path":"/d","value":5}',              '{"a":{"b":[10.0,20.0]},"d":1.0,"d":5.0}'
%!   '{"op":"remove","path":"/d"}',                     '{"a":{"b":[10.0,20.0]},"d":1.0}'
%!   '{"op":"remove","path":"/a/b/0"}',                 '{"a":{"b":[20.0]},"d":1.0,"d":2.0}'
%!   '{"op":"replace","path":"/a/b","value":null}',     '{"a":{"b":null},"d":1.0,"d":2.0}'
%!   '{"op":"move","from":"/a/b","path":"/e"}',         '{"a":{},"d":1.0,"d":2.0,"e":[10.0,20.0]}'
%!   '{"op":"copy","from":"/a/b/1","path":"/a/b/0"}',   '{"a":{"b":[20.0,10.0,20.0]},"d":1.0,"d":2.0}'
%!   '{"op":"move","from":"/d","path":"/d"}',           '{"a":{"b":[10.0,20.0]},"d":1.0,"d":2.0}'
%!   '{"op":"test","path":"/d","value":2}',             '{"a":{"b":[10.0,20.0]},"d":1.0,"d":2.0}'
%!   '{"op":"replace","path":"","value":[1]}',          '[1.0]'
%! };
%! for i = 1:rows (cases)
%!   assert (ledgerencode (ledgerpatch (t, ledgerdecode (["[" cases{i,1} "]"]))),
%!           cases{i,2});
%! endfor
%! ## The tree given stays as it was.
%! assert (ledgerencode (t), '{"a":{"b":[10.0,20.0]},"d":1.0,"d":2.0}');

%!test
%! ## Ordinary values: a struct array, a cell of structs.
%! p = struct ("op", {"add", "remove"}, "path", {"/x", "/a"}, "value", {"v", []});
%! assert (ledgerencode (ledgerpatch (t, p)), '{"d":1.0,"d":2.0,"x":"v"}');
%! p = {struct("op", "replace", "path", "/a/b/0", "value", int64 (7))};
%! assert (ledgerget (ledgerpatch (t, p), "/a/b/0"), int64 (7));
%! assert (ledgerpatch (t, {}), t);

%!test
%! ## Only the containers on the changed path are new.
%! u = ledgerpatch (t, struct ("op", "add", "path", "/a/c", "value", 1));
%! assert (ledgerget (u, "/a/b"), ledgerget (t, "/a/b"));

%!test
%! ## Faults name the operation, its op and its path; nothing is changed.
%! cases = {
%!   '{"op":"add","path":"/x/y","value":1}',  'operation 2 \("add" at "/x/y"\): no member "x" in the object at the root'
%!   '{"op":"remove","path":"/a/b/2"}',       'operation 2 \("remove" at "/a/b/2"\): no element "2"'
%!   '{"op":"add","path":"/a/b/3","value":1}','operation 2 \("add" at "/a/b/3"\): no element "3"'
%!   '{"op":"replace","path":"/z","value":1}','operation 2 \("replace" at "/z"\): no member "z"'
%!   '{"op":"test","path":"/d","value":1}',   'operation 2 \("test" at "/d"\): the value at /d is not equal'
%!   '{"op":"move","from":"/a","path":"/a/x"}','operation 2 \("move" at "/a/x"\): a value cannot be moved into itself'
%!   '{"op":"copy","from":"/q","path":"/r"}', 'operation 2 \("copy" at "/r"\): no member "q"'
%!   '{"op":"jump","path":"/a"}',             'operation 2 \("jump" at "/a"\): unknown operation "jump"'
%!   '{"path":"/a"}',                         'operation 2 \(at "/a"\): the member "op" is missing'
%!   '{"op":"add"}',                          'operation 2 \("add"\): the member "path" is missing'
%!   '{"op":"add","path":"/a"}',              'the member "value" is missing'
%!   '{"op":"move","path":"/a"}',             'the member "from" is missing'
%!   '{"op":"add","path":1,"value":1}',       'the member "path" must be text, not a 1x1 double'
%!   '{"op":"remove","path":"a"}',            'must be empty or start with "/"'
%!   '{"op":"remove","path":""}',             'the whole document cannot be removed'
%!   '{"op":"add","path":"/d/x","value":1}',  'goes into the value at /d, which is a number'
%!   '5',                                     'operation 2: an operation must be an object, not a 1x1 double'
%! };
%! for i = 1:rows (cases)
%!   p = ledgerdecode (['[{"op":"test","path":"/d","value":2},' cases{i,1} ']']);
%!   try
%!     ledgerpatch (t, p);
%!     error ("no fault for %s", cases{i,1});
%!   catch err
%!     assert (err.identifier, "ledgerkit:patch", cases{i,1});
%!     assert (strncmp (err.message, "ledgerpatch: operation 2", 24), err.message);
%!     assert (! isempty (regexp (err.message, cases{i,2}, "once")),
%!             sprintf ("%s: %s", cases{i,1}, err.message));
%!   end_try_catch
%! endfor

%!error <ledgerpatch: PATCH must be an array of operations> ledgerpatch (t, 5)
%!error <Invalid call to ledgerpatch> ledgerpatch (t)
%!error <ledgerpatch: a 1x1 function_handle cannot be written> ledgerpatch (t, struct ("op", "add", "path", "/a", "value", @sin))
