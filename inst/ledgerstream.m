## Copyright (C) 2026 ledgerkit developers
##
## This file is part of ledgerkit, free software under the GNU General
## Public License, version 3 or later; see the file COPYING.

classdef ledgerstream < handle

## -*- texinfo -*-
## @deftypefn  {} {@var{s} =} ledgerstream (@var{file})
## @deftypefnx {} {@var{s} =} ledgerstream (@var{file}, @var{name}, @var{value}, @dots{})
## @deftypefnx {} {@var{recs} =} read (@var{s}, @var{n})
## @deftypefnx {} {[@var{recs}, @var{errmsg}] =} read (@var{s}, @var{n})
## @deftypefnx {} {@var{tf} =} done (@var{s})
## @deftypefnx {} {} close (@var{s})
## Read the records of a JSON file a batch at a time, in bounded memory.
##
## A file larger than the memory can be read this way: only the text of the
## batch being read and its values are held at once.  @code{read (@var{s},
## @var{n})} returns the next @var{n} records (fewer at the end of the file)
## as an @var{n}-by-1 cell array of trees, as @code{loadledger} makes them;
## @code{done (@var{s})} tells whether every record has been read;
## @code{close (@var{s})}, or clearing @var{s}, releases the file.  After
## each @code{read}, @code{@var{s}.Line} and @code{@var{s}.Offset} are
## column vectors of the first line (from 1) and the byte offset in the
## file's text (from 0) of each record of that batch.
##
## The file is JSON Lines by default, one record per line, read as
## @code{loadledger (@var{file}, "Lines", true)} reads it.  A file that is
## gzip-compressed (known by its first bytes, whatever its name) is read as
## its text; lines and offsets are then those of the text.
##
## The options are name/value pairs after @var{file}, their names in any
## case:
##
## @table @asis
## @item @qcode{"Array"}
## The file is one top-level array, @code{[@{@dots{}@}, @{@dots{}@}, @dots{}]}:
## each of its elements is a record.
##
## @item @qcode{"Lines"}
## True by default; false reads JSON documents one after another, set
## apart by white space (a document may span many lines).
##
## @item @qcode{"Follow"}
## The file is still being written: it is read as it grows, where
## otherwise it is read as long as it was when opened.  A last line
## without its line feed (a last record cut short, in the other forms)
## waits until it is whole, and @code{done} is true while nothing whole is
## left for now.
##
## @item @qcode{"Plain"}
## Each record as an ordinary value, as @code{ledgerplain} makes it,
## instead of a tree.
##
## @item @qcode{"makeValidName"}, @qcode{"ReplacementStyle"}, @qcode{"Prefix"}
## With @qcode{"Plain"}, field names made valid as for
## @code{loadledger}.
##
## @item @qcode{"Comments"}, @qcode{"TrailingCommas"}, @qcode{"InfNaN"}, @qcode{"MaxDepth"}
## As for @code{loadledger}.
##
## @item @qcode{"Select"}
## A query over the array of all the records of the file:
## @code{read (@var{s}, @var{n})} reads the next @var{n} records and returns
## what the query selects of them (@code{$[*].user.name}, the name of each;
## @code{$[?@@.level == 'error'].msg}; @code{$[10]}, record 11 of the
## file), made as @code{ledgerquery} and with @qcode{"Plain"}
## @code{ledgerplain} make them; the records it cannot reach are checked,
## not made.  A query that needs the whole file at once (the root, or at its
## start @code{..}, a list of selectors or a position from the end, or
## @code{$} in a filter) raises an error with the identifier
## @qcode{"ledgerkit:query"}: read such a file with @code{loadledger}.
## @end table
##
## A bad record raises an error with the identifier
## @qcode{"ledgerkit:parse"} that names the file and the line and column of
## the fault in the whole file; nothing of the batch is then consumed.  With
## two outputs no error is raised: @var{recs} holds the records before the
## fault, @var{errmsg} the message (empty when there is none), and the next
## @code{read} goes on with the record after the bad one: in JSON Lines
## the next line, in an array the next element, and for documents one
## after another the first line after the bad one's start that starts, in
## its first column, with what can start a document (@code{@{}, @code{[},
## @code{"}, a number, @code{true}, @code{false}, @code{null}).  Writers
## start each document on a line of its own and indent the lines within
## one, so that no document is lost or read twice; documents after the bad
## one on its last line are passed over with it.  A fault at the end of
## the file (a last record cut short, gzip data cut short or followed by
## other bytes) is reported once with its place, and then @code{done} is
## true.  A file that cannot be read raises an error with the identifier
## @qcode{"ledgerkit:io"}, and so does a file that shrinks or is replaced
## by another while the stream reads it; a read, @code{done} or
## @code{close} of the stream from within its own read (as in a
## @code{makeValidName} function) raises one too.
## Ctrl-C stops a @code{read} at once; no record is consumed before a
## @code{read} returns it (the records read before the interrupt are kept,
## and the next @code{read} returns them first).
##
## Example:
##
## @example
## @group
## f = [tempname() ".jsonl"];
## saveledger (@{struct("id", 1); struct("id", 2); struct("id", 3)@}, f, "Lines", true);
## s = ledgerstream (f, "Plain", true);
## total = 0;
## while (! done (s))
##   recs = read (s, 2);
##   total += sum (cellfun (@@(r) r.id, recs));
## endwhile
## close (s);
## delete (f);
## total
##   @result{} 6
## @end group
## @end example
##
## @seealso{loadledger, saveledger, ledgerplain}
## @end deftypefn

  ## The help text above stands within the class: Octave before 9 reads
  ## it only there.

  properties (Dependent)
    ## The first line of each record of the last batch.
    Line
    ## The byte offset of each record of the last batch.
    Offset
  endproperties

  properties (Access = private)
    id = [];
  endproperties

  methods

    function s = ledgerstream (file, varargin)
      if (nargin < 1)
        ## Not print_usage: within the constructor on the class's first use
        ## it leaves the class unknown for the rest of the session.
        error ("Octave:invalid-fun-call",
               ["Invalid call to ledgerstream.  Correct usage is:\n\n" ...
                " -- S = ledgerstream (FILE)\n" ...
                " -- S = ledgerstream (FILE, NAME, VALUE, ...)\n"]);
      endif
      s.id = __ledgerstream__ ("open", file, varargin{:});
    endfunction

    function [recs, errmsg] = read (s, n)
      if (nargin != 2)
        error ("Octave:invalid-fun-call",
               ["Invalid call to read.  Correct usage is:\n\n" ...
                " -- RECS = read (S, N)\n" ...
                " -- [RECS, ERRMSG] = read (S, N)\n"]);
      endif
      if (nargout < 2)
        recs = __ledgerstream__ ("read", s.id, n, false);
      else
        [recs, errmsg] = __ledgerstream__ ("read", s.id, n, true);
      endif
    endfunction

    function tf = done (s)
      tf = __ledgerstream__ ("done", s.id);
    endfunction

    function close (s)
      if (! isempty (s.id))
        __ledgerstream__ ("close", s.id);
        s.id = [];
      endif
    endfunction

    ## Not by close: when the constructor fails, as without a file, the
    ## method is not found yet and the graphics close would be called.  A
    ## fault here (the interpreter exiting, a stream being read) cannot be
    ## raised from a destructor.
    function delete (s)
      if (! isempty (s.id))
        try
          __ledgerstream__ ("close", s.id);
        end_try_catch
      endif
    endfunction

    function v = get.Line (s)
      [v, ~] = __ledgerstream__ ("places", s.id);
    endfunction

    function v = get.Offset (s)
      [~, v] = __ledgerstream__ ("places", s.id);
    endfunction

  endmethods

endclassdef

%!demo
%! ## Sum a field over a JSON Lines file a batch at a time.
%! f = [tempname() ".jsonl"];
%! saveledger ({struct("n", 1); struct("n", 2); struct("n", 3)}, f, "Lines", true);
%! s = ledgerstream (f, "Plain", true);
%! total = 0;
%! while (! done (s))
%!   recs = read (s, 2);
%!   total += sum (cellfun (@(r) r.n, recs));
%!   printf ("records from lines %s\n", mat2str (s.Line'));
%! endwhile
%! close (s);
%! delete (f);
%! printf ("total: %d\n", total);

## The help text's example.
%!test
%! f = [tempname() ".jsonl"];
%! saveledger ({struct("id", 1); struct("id", 2); struct("id", 3)}, f, "Lines", true);
%! s = ledgerstream (f, "Plain", true);
%! total = 0;
%! while (! done (s))
%!   recs = read (s, 2);
%!   total += sum (cellfun (@(r) r.id, recs));
%! endwhile
%! close (s);
%! delete (f);
%! assert (total, 6);
## Refused with its usage, and the class still there for the next call (in
## tests/stream.tst, in an interpreter of its own).
%!error <Invalid call to ledgerstream> ledgerstream ()
%!error <Invalid call to read>
%! f = [tempname() ".jsonl"];
%! fid = fopen (f, "w");
%! fclose (fid);
%! unwind_protect
%!   read (ledgerstream (f));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
