// What saveledger and ledgerencode share for "Keep": the old text read as
// the user's own file, edited into the text of the value, and read back
// and compared with the value before anyone sees it.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_KEEP_CALLS_H
#define LEDGERKIT_WRITER_KEEP_CALLS_H

#include <octave/oct.h>
#include <octave/file-stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/options.h"
#include "core/read_file.h"
#include "core/tree_maker.h"
#include "writer/kept_compare.h"
#include "writer/kept_text.h"
#include "writer/output.h"
#include "writer/text_edit.h"

namespace ledger
{
  // The text OLD edited into the text of VALUE (a tree or an ordinary
  // value) with the writing settings S, into OUT; a fault of OLD is raised
  // in WHO's name as the reader words it, after PREFIX (the file's name).
  // The old text is compared with the value while it is read, no tree
  // made; so is the edited text, and nothing is returned that does not
  // read back as VALUE.
  inline void
  keep_text (const char *who, const octave_value& value, std::string_view old,
             const settings& s, const std::string& prefix, byte_string& out)
  {
    // to_tree checks every object node it meets and makes the rest: what
    // it gives is a tree check_tree would pass (fuzz/convert_fuzz.cc holds
    // them to that), so the tree is not walked a second time.
    const octave_value tree = to_tree (value, who);
    kept_verdicts known;
    const std::string fault = compare_text (old, tree, false, known);
    if (! fault.empty ())
      error_with_id ("ledgerkit:parse", "%s: %s%s", who, prefix.c_str (),
                     fault.c_str ());
    kept_text index (old, known);
    text_edit edit (index, s, who, known);
    // Mostly the old text: room for it and a little more at once.
    out.reserve (out.size () + old.size () + old.size () / 16 + 64);
    edit.run (tree, out);
    if (! text_is (std::string_view (out.data (), out.size ()), tree,
                   ! s.preserve))
      {
        out.clear ();
        error_with_id ("ledgerkit:keep", "%s: the edited text does not read "
                       "back as the value; nothing was written (a fault of "
                       "ledgerkit: please report it).", who);
      }
  }

  // The file NAME's text edited into the text of VALUE, into OUT; false
  // when there is no such file (it is then written as new), or when it
  // cannot be read, with the system's reason in FAULT.
  inline bool
  keep_file (const char *who, const std::string& name,
             const octave_value& value, const settings& s, byte_string& out,
             std::string& fault)
  {
    const octave::sys::file_stat st (name);
    if (! st.exists ())
      return false;
    byte_buffer bytes (nullptr, std::free);
    std::size_t size = 0;
    fault = read_file (name, false, bytes, size);
    if (! fault.empty ())
      return false;
    keep_text (who, value, std::string_view (bytes.get (), size), s,
               shown_name (name) + ": ", out);
    return true;
  }
}

#endif
