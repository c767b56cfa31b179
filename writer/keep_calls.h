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
#include "core/tree_checker.h"
#include "core/tree_maker.h"
#include "reader/tree_builder.h"
#include "writer/kept_equal.h"
#include "writer/kept_text.h"
#include "writer/output.h"
#include "writer/text_edit.h"

namespace ledger
{
  // How an old text is read: as a file of the user's, whatever the call's
  // options say.
  inline settings
  kept_reading ()
  {
    settings r;
    r.comments = true;
    r.commas = true;
    r.infnan = true;
    r.max_depth = depth_limit;
    return r;
  }

  // The tree of the old text TEXT; a fault is raised in WHO's name as the
  // reader words it, after PREFIX (the file's name).
  inline octave_value
  read_kept (const char *who, std::string_view text, const std::string& prefix)
  {
    json_parser parser (text, kept_reading ());
    auto root = parser.parse ();
    const octave_value v = parser.result (root);
    if (! parser.error_message ().empty ())
      error_with_id ("ledgerkit:parse", "%s: %s%s", who, prefix.c_str (),
                     parser.error_message ().c_str ());
    return v;
  }

  // The text OLD edited into the text of VALUE (a tree or an ordinary
  // value) with the writing settings S, into OUT.  Nothing is returned
  // that does not read back as VALUE.
  inline void
  keep_text (const char *who, const octave_value& value, std::string_view old,
             const settings& s, const std::string& prefix, byte_string& out)
  {
    const octave_value tree = to_tree (value, who);
    check_tree (tree, who);
    const octave_value old_tree = read_kept (who, old, prefix);
    const kept_text index (old);
    text_edit edit (index, s, who);
    edit.run (old_tree, tree, out);
    json_parser back (std::string_view (out.data (), out.size ()),
                      kept_reading ());
    auto root = back.parse ();
    const octave_value again = back.result (root);
    kept_equal same (! s.preserve);
    if (! back.error_message ().empty () || ! same (again, tree))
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
