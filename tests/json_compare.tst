## The core's comparison of JSON values (core/json_compare.h), through the
## test-only module __ledgercompare__: the exact order of numbers of every
## class and of strings, and the equality of trees.

%!test
%! ## Numbers of every class in exact order: each with its rank, equal
%! ## values sharing one.
%! x = {-Inf, 1; -2^64, 2; -2^63, 3; intmin("int64"), 3;
%!      intmin("int64") + 1, 4; -2^53 - 2, 5; int64(-2)^53 - 1, 6;
%!      -2^53, 7; -1.5, 8; int8(-1), 9; -1, 9; -0, 10; 0, 10;
%!      uint8(0), 10; single(0.5), 11; 0.5, 11; 1, 12; int64(1), 12;
%!      2^53, 13; int64(2)^53 + 1, 14; uint64(2)^53 + 1, 14; 2^53 + 2, 15;
%!      intmax("int64"), 16; 2^63, 17; uint64(2)^63 + 1, 18;
%!      intmax("uint64"), 19; 2^64, 20; realmax, 21; Inf, 22};
%! for i = 1:rows (x)
%!   for j = 1:rows (x)
%!     assert (__ledgercompare__ ("order", x{i,1}, x{j,1}),
%!             sign (x{i,2} - x{j,2}),
%!             sprintf ("%s %s against %s %s", class (x{i,1}),
%!                      num2str (x{i,1}), class (x{j,1}), num2str (x{j,1})));
%!   endfor
%! endfor
%!test
%! ## NaN equals NaN and follows every other number; strings by bytes.
%! assert (__ledgercompare__ ("order", NaN, NaN), 0);
%! assert (__ledgercompare__ ("order", NaN, Inf), 1);
%! assert (__ledgercompare__ ("order", intmax ("uint64"), NaN), -1);
%! cases = {"", "a", -1; "a", "b", -1; "ab", "a", 1; "é", "z", 1;
%!          "z", "😀", -1; "\x7f", "\x80", -1; "ab", "ab", 0};
%! for i = 1:rows (cases)
%!   assert (__ledgercompare__ ("order", cases{i,1}, cases{i,2}), cases{i,3});
%!   assert (__ledgercompare__ ("order", cases{i,2}, cases{i,1}), -cases{i,3});
%! endfor
%!test
%! ## Equality of trees: member order and the last of a key given twice.
%! d = @(s) ledgerdecode (s, "Integers", true);
%! cases = {
%!   '{"a":1,"b":[1,{"c":null}]}', '{"b":[1,{"c":null}],"a":1}',   true
%!   '{"a":1,"a":2}',              '{"a":2}',                      true
%!   '{"a":1,"a":2}',              '{"a":1}',                      false
%!   '{"a":1}',                    '{"a":1,"b":1}',                false
%!   '[1,2]',                      '[2,1]',                        false
%!   '[1,[2]]',                    '[1,[2],3]',                    false
%!   '9007199254740993',           '9007199254740992',             false
%!   '1',                          'true',                         false
%!   'null',                       '{}',                           false
%!   '[]',                         '{}',                           false
%!   '""',                         '[]',                           false
%! };
%! for i = 1:rows (cases)
%!   assert (__ledgercompare__ ("equal", d (cases{i,1}), d (cases{i,2})), cases{i,3}, cases{i,1});
%!   assert (__ledgercompare__ ("equal", d (cases{i,2}), d (cases{i,1})), cases{i,3}, cases{i,2});
%! endfor
%! ## Hand-built forms: a number key, a numeric array, int64 against double.
%! assert (__ledgercompare__ ("equal", struct ("keys", {{2}}, "values", {{[1 2]}}), d ('{"2":[1,2]}')));
%! assert (__ledgercompare__ ("equal", {int64(3); single(0.5)}, {3; 0.5}));
%!error <unknown mode> __ledgercompare__ ("neither", 1, 2)
%!error <two numbers or two strings> __ledgercompare__ ("order", 1, "a")
