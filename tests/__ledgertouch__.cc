// __ledgertouch__: a bare walk over trees that reads of every value what
// ledgerdiff's first walk must read (its type, a number, a cell's or a
// text's shape and elements, an object's cells), and checks and compares
// nothing.  The benchmark times it as the floor of any walk over two
// trees.  Test-only; not installed.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>
#include <octave/ov-cell.h>
#include <octave/ov-scalar.h>
#include <octave/ov-str-mat.h>
#include <octave/ov-struct.h>
#include <octave/quit.h>

#include <vector>

#include "core/tree.h"
#include "core/tree_checker.h"

namespace
{
  // Walks V in the order of writing; the values it reads, and a sum of
  // what it read into SUM, so that no read can be left out.
  unsigned long
  touch (const octave_value& v, double& sum)
  {
    const int scalar_id = octave_scalar::static_type_id ();
    const int cell_id = octave_cell::static_type_id ();
    const int str_id = octave_char_matrix_str::static_type_id ();
    const int sq_str_id = octave_char_matrix_sq_str::static_type_id ();
    unsigned long count = 0;
    std::vector<const octave_value *> stack (1, &v);
    while (! stack.empty ())
      {
        if (++count % ledger::quit_every == 0)
          octave_quit ();
        const octave_base_value& r = stack.back ()->get_rep ();
        stack.pop_back ();
        const int t = r.type_id ();
        if (t == scalar_id)
          sum += static_cast<const octave_scalar&> (r)
                   .octave_scalar::double_value ();
        else if (t == cell_id)
          {
            const Cell& c = static_cast<const octave_cell&> (r).matrix_ref ();
            sum += c.dims ()(0);
            const octave_value *d = c.data ();
            for (octave_idx_type i = c.numel (); i-- > 0; )
              stack.push_back (d + i);
          }
        else if (t == str_id || t == sq_str_id)
          {
            const charNDArray& c = static_cast<const octave_char_matrix&> (r)
                                     .matrix_ref ();
            sum += c.dims ()(0);
            const char *d = c.data ();
            for (octave_idx_type i = 0; i < c.numel (); i++)
              sum += d[i];
          }
        else if (r.isstruct ())
          {
            const octave_scalar_map *m = nullptr;
            if (r.fast_elem_insert_self (&m, btyp_struct))
              for (octave_idx_type k = m->nfields (); k-- > 0; )
                stack.push_back (&m->contents (k));
          }
      }
    return count;
  }
}

DEFUN_DLD (__ledgertouch__, args, ,
           "-*- texinfo -*-\n"
           "@deftypefn {} {@var{n} =} __ledgertouch__ (@var{a}, @var{b})\n"
           "Walk the trees @var{a} and @var{b} and read of every value what "
           "ledgerdiff's first walk reads, checking and comparing nothing; "
           "@var{n} is the number of values read (each object node counts "
           "with its two cells).  The benchmark's floor of a walk over two "
           "trees.\n"
           "@end deftypefn")
{
  if (args.length () != 2)
    print_usage ();
  double sum = 0;
  const double n = touch (args(0), sum) + touch (args(1), sum);
  // The sum is kept alive, so that the reads stay.
  volatile double keep = sum;
  (void) keep;
  return ovl (n);
}

#if 0
%!test
%! ## Every value of both trees: an object node counts as itself, its keys
%! ## cell and its values cell; null is one value.
%! a = ledgerdecode ('{"a": [1, "x", {"b": null}]}');
%! ## root 3, keys "a" 1, array 1, 1 and "x" 2, object 3, key "b" 1, null 1
%! assert (__ledgertouch__ (a, a), 2 * 12);
%! assert (__ledgertouch__ (1, {}), 2);
%!error <Invalid call> __ledgertouch__ (1)
#endif
