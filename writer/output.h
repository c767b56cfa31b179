// The writer's output: the JSON text built so far, in a buffer of bytes
// that grows as the text is written.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_OUTPUT_H
#define LEDGERKIT_WRITER_OUTPUT_H

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// The writer's smallest steps, inlined wherever they are used, whatever
// the size of the code around them.
#define LEDGER_INLINE __attribute__ ((always_inline)) inline

namespace ledger
{
  // The writer makes many appends of a few bytes each, so they are inline;
  // the storage grows with realloc, which moves the pages of a large text
  // instead of copying them.
  class byte_string
  {
  public:
    byte_string () = default;
    byte_string (const byte_string&) = delete;
    byte_string& operator = (const byte_string&) = delete;
    ~byte_string () { release (); }

    const char * data () const { return bytes; }
    std::size_t size () const { return length; }

    // Room for N bytes in all, so that appends up to N move nothing.
    void reserve (std::size_t n)
    {
      if (n <= room)
        return;
      char *grown = n < 2 * huge ? nullptr
                    : map ((n + huge - 1) & ~(huge - 1));
      if (grown)
        {
          if (length)
            std::memcpy (grown, bytes, length);
          release ();
          bytes = grown;
          room = (n + huge - 1) & ~(huge - 1);
          mapped = true;
          return;
        }
      if (mapped)
        grown = static_cast<char *> (std::malloc (n));
      else
        grown = static_cast<char *> (std::realloc (bytes, n));
      if (! grown)
        throw std::bad_alloc ();
      if (mapped)
        {
          std::memcpy (grown, bytes, length);
          release ();
        }
      bytes = grown;
      room = n;
    }

    // Lets go of the text and its storage.
    void clear ()
    {
      release ();
      bytes = nullptr;
      length = room = 0;
      mapped = false;
    }

    // Room for N more bytes at the end; returns where they go.
    LEDGER_INLINE char * extend (std::size_t n)
    {
      if (room - length < n)
        reserve (std::max (2 * room, length + n + 64));
      char *p = bytes + length;
      length += n;
      return p;
    }

    // Takes back the last N bytes, such as the room of an extend that the
    // text did not fill, or a document that is written again.
    LEDGER_INLINE void drop (std::size_t n) { length -= n; }

    LEDGER_INLINE void append (const char *s, std::size_t n)
    {
      if (n)
        std::memcpy (extend (n), s, n);
    }
    LEDGER_INLINE void append (std::size_t n, char c)
    {
      if (n)
        std::memset (extend (n), c, n);
    }
    LEDGER_INLINE byte_string& operator += (char c)
    {
      *extend (1) = c;
      return *this;
    }
    LEDGER_INLINE byte_string& operator += (const char *s)
    {
      append (s, std::strlen (s));
      return *this;
    }
    LEDGER_INLINE byte_string& operator += (const std::string& s)
    {
      append (s.data (), s.size ());
      return *this;
    }

  private:
    char *bytes = nullptr;
    std::size_t length = 0;
    std::size_t room = 0;

    // A text of this size or more lives in pages of its own, aligned for
    // huge pages: this machine's kind faults fresh pages in one by one at
    // a cost that dwarfs writing them.
    static const std::size_t huge = std::size_t (1) << 21;
    bool mapped = false;

    // SIZE bytes at a multiple of the huge page size, or null.  Huge pages
    // are only asked for; where there are none, small ones serve.
    static char * map (std::size_t size)
    {
#if defined (MAP_ANONYMOUS) && defined (MADV_HUGEPAGE)
      void *p = mmap (nullptr, size + huge, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED)
        return nullptr;
      const std::uintptr_t first = reinterpret_cast<std::uintptr_t> (p);
      const std::uintptr_t start = (first + huge - 1) & ~(huge - 1);
      if (start > first)
        munmap (p, start - first);
      if (first + huge > start)
        munmap (reinterpret_cast<void *> (start + size),
                first + huge - start);
      madvise (reinterpret_cast<void *> (start), size, MADV_HUGEPAGE);
      return reinterpret_cast<char *> (start);
#else
      (void) size;
      return nullptr;
#endif
    }

    void release ()
    {
#if defined (MAP_ANONYMOUS) && defined (MADV_HUGEPAGE)
      if (mapped)
        {
          munmap (bytes, room);
          return;
        }
#endif
      std::free (bytes);
    }
  };
}

#endif
