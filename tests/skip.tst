## The reader that makes nothing (__ledgerskip__, what a selective read
## does with what it skips) against the whole read: the same texts taken,
## the same refused with the same message, line and column, whatever the
## options.

## TEXT checked and read with the options given: both agree.
%!function check (text, varargin)
%!  [t, m1, w1] = ledgerdecode (text, varargin{:});
%!  [ok, m2, w2] = __ledgerskip__ (text, varargin{:});
%!  m1 = regexprep (m1, '^ledgerdecode: ', '');
%!  m2 = regexprep (m2, '^__ledgerskip__: ', '');
%!  if (! strcmp (m1, m2) || ! isequal (w1, w2) || ok != isempty (m1))
%!    error ("'%s' (%s): the read says '%s', the check '%s'", ...
%!           text(1:min (end, 60)), strjoin (cellfun (@num2str, varargin, "UniformOutput", false), " "), m1, m2);
%!  endif
%!endfunction

## Seeded random JSON text of nesting up to DEPTH.
%!function s = random_text (depth)
%!  r = randi (10);
%!  if (depth <= 0 || r <= 5)
%!    s = {"0", "-12", "3.25e-7", "1E+30", "-0.5", "9007199254740993", ...
%!         "null", "true", "false", '""', '"abc"', '"a\"b\\c\/"', ...
%!         '"\u00e9\ud83d\ude00"', '"tab\there"', char([34 195 169 34]), ...
%!         "[]", "{}"}{randi (17)};
%!  elseif (r <= 7)
%!    n = randi ([1 4]);
%!    parts = arrayfun (@(k) random_text (depth - 1), 1:n, "UniformOutput", false);
%!    s = ["[" strjoin(parts, [",", blanks(randi ([0 1]))]) "]"];
%!  else
%!    n = randi ([1 4]);
%!    parts = cell (1, n);
%!    for k = 1:n
%!      parts{k} = sprintf ('"%s": %s', {"a", "b", "", "long key name"}{randi (4)}, ...
%!                          random_text (depth - 1));
%!    endfor
%!    s = ["{" strjoin(parts, ",\n ") "}"];
%!  endif
%!endfunction

## Texts of every fault the reader names, and of every kind of value.
%!test
%! texts = {"", " ", "1", "-", "-a", "01", "1.", "1e", "1e+", ".5", "tru", "nul", ...
%!          "[1, 2.5, \"x\", true, null, {}]", "[1 2]", "[1,]", "[,1]", "{,}", ...
%!          "{\"a\" 1}", "{\"a\":}", "{\"a\":1,}", "{1:2}", "{\"a\":1 \"b\":2}", ...
%!          "\"abc", "\"a\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", ...
%!          "\"\\ud800\\u0041\"", ["\"a" char(9) "b\""], ["\"a" char(0) "\""], ...
%!          "[[[1]]] x", "1 2", "\xEF\xBB\xBF[1]", "\xFE\xFF[]", "\xFF\xFE[]", ...
%!          char([255 254 0 0]), char([34 255 192 34]), "[\n  {\"a\": [1, 2}\n]", ...
%!          "{\"a\":[1,{\"b\":nul}]}", "/* c */ 1", "1 // c", "[1, /* c", ...
%!          "[NaN, Infinity, -Inf, Inf]", "-NaN", "[1e400, -1e-400]", ...
%!          "18446744073709551616", "-9223372036854775809", "-0", "[-0.0e0]"};
%! opts = {{}, {"Comments", true}, {"TrailingCommas", true}, {"InfNaN", true}, ...
%!         {"Integers", true}, {"Comments", true, "TrailingCommas", true, "InfNaN", true}};
%! for i = 1:numel (texts)
%!   for j = 1:numel (opts)
%!     check (texts{i}, opts{j}{:});
%!   endfor
%! endfor

## MaxDepth, and nesting past it, as deep as the whole read goes.
%!test
%! for d = [1 2 5 64]
%!   for n = [d - 1, d, d + 1]
%!     check ([repmat("[", 1, n) repmat("]", 1, n)], "MaxDepth", d);
%!     check ([repmat('{"a":', 1, n) "1" repmat("}", 1, n)], "MaxDepth", d);
%!   endfor
%! endfor
%! check (repmat ("[", 1, 100000));
%! check ([repmat("[", 1, 10000) repmat("]", 1, 10000)], "MaxDepth", 10000);

## Inside values passed over whole: what the fast pass leaves to the
## grammar (NaN and Infinity, a last comma, a comment, a fault, nesting
## past MaxDepth) is read there as deep as it stands, with every option.
%!test
%! inner = {"NaN", "-Infinity", "[1,]", "{\"a\":1,}", "/* c */ 1", "[1 // c\n]", ...
%!          "\"\\x\"", "\"\\u00e9\\ud83d\\ude00\\/\"", "{\"\\ud800\": 1}", "1.5e+3", ...
%!          "-0", "01", "1.e5", "-", "2E", "[[[[[[1]]]]]]", "tru", ["\"a" char(9) "b\""], ...
%!          "{\"a\" : 1 , \"b\" :[ ] }", "[  ]", "12345678901234567890.5e-3", "[1,2", "{\"a\"}"};
%! wraps = {"%s", "[1, [2, %s], 3]", "{\"a\": {\"b\": [%s, 1]},\n \"c\": 2}", "[%s] x"};
%! opts = {{}, {"Comments", true}, {"TrailingCommas", true}, {"InfNaN", true}, ...
%!         {"Comments", true, "TrailingCommas", true, "InfNaN", true}, {"MaxDepth", 5}};
%! for i = 1:numel (inner)
%!   for w = wraps
%!     for j = 1:numel (opts)
%!       check (sprintf (w{1}, inner{i}), opts{j}{:});
%!     endfor
%!   endfor
%! endfor

## JSON Lines: each line a text of its own, faults named in the whole text.
%!test
%! texts = {"1\n\n[2]\r\n\"x\"", "", "\n\r\n", "{]\n1\n2", "1\n[1,,2]\n2", ...
%!          "1\r\n2\r\n3x", "1\n2 // c\n", "[1,]\n/* c */\nInf"};
%! for i = 1:numel (texts)
%!   check (texts{i}, "Lines", true);
%!   check (texts{i}, "Lines", true, "Comments", true, "TrailingCommas", true, "InfNaN", true);
%! endfor

## Seeded random documents, whole, cut short anywhere, and with a byte
## changed anywhere: the same outcome, to the place of the fault.
%!test
%! rand ("seed", 27);
%! randn ("seed", 27);
%! bytes = '[]{},:"\ 0123456789-+.eEtrufalsn/*';
%! for i = 1:300
%!   text = random_text (4);
%!   check (text);
%!   for k = 1:5
%!     check (text(1:randi (numel (text))));
%!     t = text;
%!     t(randi (numel (t))) = bytes(randi (numel (bytes)));
%!     check (t);
%!     check (t, "Comments", true, "TrailingCommas", true);
%!   endfor
%! endfor

## Large strings and numbers the check passes over by words.
%!test
%! long = repmat ("abcdefgh", 1, 20000);
%! check (['["' long '", "' long '\n' long '"]']);
%! check (['["' long char(10) long '"]']);
%! check (['["' long '\q"]']);
%! check (["[" repmat("1.5e3,", 1, 20000) "2]"]);
%! check (["[" repmat("1.5e3,", 1, 20000) "2.]"]);

## The scanner's runs sixteen bytes (or a word) at a time against a loop
## over single bytes, from every place of seeded random texts of the bytes
## that end them (quote, reverse solidus, control bytes, bytes from 0x80,
## spaces among others) in runs of every length, ending anywhere in a block.
%!test
%! rand ("seed", 16);
%! kinds = {"a", " ", "\"", "\\", char(0), char(31), char(127), char(128), ...
%!          char(255), char(195), "\n", char(9)};
%! for i = 1:400
%!   parts = cell (1, randi (12));
%!   for k = 1:numel (parts)
%!     parts{k} = repmat (kinds{randi (numel (kinds))}, 1, randi ([0 40]));
%!   endfor
%!   text = [parts{:}];
%!   assert (__ledgeroracle__ ("runs", text), [0 0]);
%! endfor
%! assert (__ledgeroracle__ ("runs", ""), [0 0]);

## A string whose special byte (an end, an escape, a control byte, a byte of
## UTF-8, invalid UTF-8) stands at each place of a 16-byte block, at each
## offset of the string in the text, whole and cut short: passed over as
## it is read, and read as it is written.
%!test
%! cases = {"\"",         [];
%!          "\\n",       "\n";
%!          "\\\"",     "\"";
%!          "\\u00e9",   char([195 169]);
%!          "\\/",       "/";
%!          "\\x",       [];
%!          "\\u12",     [];
%!          char(10),     [];
%!          char(0),      [];
%!          char(31),     [];
%!          char([195 169]), char([195 169]);
%!          char(255),    char(255);
%!          char([240 159 152]), char([240 159 152]);
%!          char(127),    char(127)};
%! for s = 1:rows (cases)
%!   for at = 0:17
%!     body = [repmat("b", 1, at) cases{s, 1} repmat("y", 1, 18 - at)];
%!     for lead = 0:16
%!       text = ['{"' repmat("a", 1, lead) '": "' body '", "k": 1}'];
%!       check (text);
%!       check (text(1:end - 9));
%!     endfor
%!     [got, msg] = ledgerdecode (['"' body '"']);
%!     if (isempty (cases{s, 2}))
%!       assert (! isempty (msg), body);
%!     else
%!       assert (got, [repmat("b", 1, at) cases{s, 2} repmat("y", 1, 18 - at)]);
%!     endif
%!   endfor
%! endfor

## Indentation of every width up to past a block, with a line feed or a
## carriage return, before a value, a name, a closing bracket, a comment
## or the end of the text, in a value passed over and in one read.
%!test
%! for w = 0:35
%!   ind = repmat (" ", 1, w);
%!   for nl = {"\n", "\r\n", "\n\t"}
%!     text = ["{\"a\": [1," nl{1} ind "2" nl{1} ind "]," nl{1} ind "\"b\": {" ...
%!             nl{1} ind "}" nl{1} ind "}"];
%!     check (text);
%!     check (["[" text "," nl{1} ind "/* c */ 1]"], "Comments", true);
%!     check (["[" text "," nl{1} ind]);
%!     check (["[" text "," nl{1} ind "x]"]);
%!   endfor
%! endfor

## Numbers whose runs of digits (whole part, fraction, exponent) are of
## every length up to past a block, followed by each kind of byte or by
## the end of the text, in a value passed over and in one read.
%!test
%! after = {"", ",1]", "]", " ", "x", ".", "e", "-", "/", char(200)};
%! for k = 0:34
%!   d = repmat ("7", 1, k);
%!   for num = {["1" d], ["-0." d], ["2." d "e+" d], ["-3e" d], [d "0"], ["0" d]}
%!     for a = after
%!       check (["[" num{1} a{1}]);
%!       check (["[" num{1} a{1} "]"]);
%!       check (["{\"k\": [" num{1} a{1} "]}"]);
%!     endfor
%!   endfor
%! endfor
