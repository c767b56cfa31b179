// Reading a file whole, as its text (a gzip file inflated), within a limit
// of memory.  Every fault comes back as a message; nothing here raises an
// error but Ctrl-C.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_READ_FILE_H
#define LEDGERKIT_CORE_READ_FILE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/byte_source.h"

namespace ledger
{
  // Bytes that the allocator of the C library owns, grown in place.
  typedef std::unique_ptr<char, void (*) (void *)> byte_buffer;

  // A text may take half of the memory: its tree needs room of its own.
  inline std::size_t
  text_limit ()
  {
    const long pages = sysconf (_SC_PHYS_PAGES);
    const long page = sysconf (_SC_PAGESIZE);
    if (pages <= 0 || page <= 0)
      return SIZE_MAX / 2;
    return static_cast<std::size_t> (pages) / 2 * page;
  }

  // Read the file NAME whole into TEXT (SIZE bytes); a gzip file is read as
  // its text.  Returns the fault with the system's reason, or an empty
  // text.  A regular file is read up to its end, a pipe or a file whose
  // size the system does not give (as under /proc) up to the end or the
  // limit; a device is refused.  With STOP_AT_NUL, reading such a stream
  // stops after a NUL byte: no JSON text holds one outside a comment, so
  // the rest could not change the outcome.  A fault at the end of gzip
  // data goes to END as well, when it is given, and TEXT then holds the
  // text before it.
  inline std::string
  read_file (const std::string& name, bool stop_at_nul, byte_buffer& text,
             std::size_t& size, gzip_end *end = nullptr)
  {
    byte_source source;
    std::string fault = source.open (name, shown_name (name));
    if (! fault.empty ())
      return fault;
    const std::size_t limit = text_limit ();
    if (source.file_size () > limit)
      return read_fault (shown_name (name),
                            "larger than half of the memory");
    const bool stream = source.file_size () == 0;
    // One byte more than the size, to see the end (or that the file grew).
    std::size_t capacity = stream ? bytes_per_check : source.file_size () + 1;
    size = 0;
    text.reset (static_cast<char *> (std::malloc (capacity)));
    if (! text)
      return read_fault (shown_name (name), "out of memory");
    for (;;)
      {
        if (size == capacity)
          {
            if (capacity >= limit)
              return read_fault (shown_name (name),
                                    source.packed ()
                                    ? "its text is larger than half of the "
                                      "memory"
                                    : "larger than half of the memory");
            capacity = std::min (limit, 2 * capacity);
            char *more = static_cast<char *> (std::realloc (text.get (),
                                                            capacity));
            if (! more)
              return read_fault (shown_name (name), "out of memory");
            text.release ();
            text.reset (more);
          }
        std::size_t got = 0;
        fault = source.get (text.get () + size,
                            std::min (capacity - size, bytes_per_check), got);
        if (! fault.empty () && end)
          *end = source.end_fault ();
        if (! fault.empty () || got == 0)
          return fault;
        // Compressed bytes hold NULs of their own.
        const void *nul = stream && stop_at_nul && ! source.packed ()
                          ? std::memchr (text.get () + size, 0, got)
                          : nullptr;
        if (nul)
          {
            size = static_cast<const char *> (nul) - text.get () + 1;
            return "";
          }
        size += got;
        octave_quit ();
      }
  }
}

#endif
