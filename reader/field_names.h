// The field names the Plain reader makes of keys with its makeValidName
// option, by MATLAB's rules.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_FIELD_NAMES_H
#define LEDGERKIT_READER_FIELD_NAMES_H

#include <octave/oct.h>
#include <octave/parse.h>

#include <string>

#include "core/options.h"

namespace ledger
{
  // True when NAME is a valid name as it stands.
  inline bool
  is_valid_name (const std::string& name)
  {
    if (name.empty () || name.size () > 63
        || ! ((name[0] >= 'a' && name[0] <= 'z')
              || (name[0] >= 'A' && name[0] <= 'Z')))
      return false;
    for (char c : name)
      if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
             || (c >= '0' && c <= '9') || c == '_'))
        return false;
    static const char *const keywords[] = {
      "break", "case", "catch", "classdef", "continue", "do", "else",
      "elseif", "end", "end_try_catch", "end_unwind_protect", "endclassdef",
      "endenumeration", "endevents", "endfor", "endfunction", "endif",
      "endmethods", "endparfor", "endproperties", "endspmd", "endswitch",
      "endwhile", "enumeration", "events", "for", "function", "global", "if",
      "methods", "otherwise", "parfor", "persistent", "properties", "return",
      "spmd", "switch", "try", "until", "unwind_protect",
      "unwind_protect_cleanup", "while"
    };
    for (const char *k : keywords)
      if (name == k)
        return false;
    return true;
  }

  // The field name MATLAB's rules make of NAME with the replacement STYLE
  // (an index of replacement_styles) and PREFIX: the interpreter's own
  // function (matlab.lang.makeValidName, which every supported interpreter
  // has), for a name that is not one already.
  inline std::string
  valid_field_name (const std::string& name, int style,
                    const std::string& prefix)
  {
    if (is_valid_name (name))
      return name;
    // Only the options given: Octave 6.2's function answers otherwise for
    // a name that starts with a byte of UTF-8 when the default style is
    // named.
    octave_value_list args;
    args(0) = octave_value (name);
    if (style != 0)
      {
        args(args.length ()) = octave_value ("ReplacementStyle");
        args(args.length ()) = octave_value (replacement_styles[style]);
      }
    if (prefix != "x")
      {
        args(args.length ()) = octave_value ("Prefix");
        args(args.length ()) = octave_value (prefix);
      }
    octave_value_list r = octave::feval ("matlab.lang.makeValidName", args, 1);
    // A function of the user's may shadow it and give back anything.
    if (r.length () < 1 || ! r(0).is_string () || r(0).rows () > 1
        || r(0).isempty ())
      error_with_id ("ledgerkit:parse", "matlab.lang.makeValidName gave no "
                     "field name for a key");
    return r(0).string_value ();
  }
}

#endif
