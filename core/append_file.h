// Adding to the end of a file under a lock, so that appends never mix and
// a fault takes back only its own bytes; gzip data to a gzip file only, as
// a member of its own.  Every fault comes back as a message; nothing here
// raises an error but Ctrl-C.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_APPEND_FILE_H
#define LEDGERKIT_CORE_APPEND_FILE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include "core/byte_source.h"
#include "core/file_lock.h"
#include "core/replace_file.h"

namespace ledger
{
  // Inflates the gzip data of the file FD from FROM to TO: ONE member, or
  // members one after another.  True when it is whole and ends at TO
  // (text added after padding would be lost to a reader); the last byte of
  // its text in LAST, EMPTY when it has none; where the last whole member
  // ends in WHOLE, FROM when none is.
  inline bool
  inflate_range (int fd, off_t from, off_t to, bool one, char& last,
                 bool& empty, off_t& whole)
  {
    whole = from;
    z_stream z = z_stream ();
    if (inflateInit2 (&z, 15 + 16) != Z_OK)
      return false;
    struct ender
    {
      z_stream *z;
      ~ender () { inflateEnd (z); }
    } end_at_exit { &z };
    std::vector<char> in (bytes_per_check / 4);
    std::vector<char> out (bytes_per_check / 4);
    off_t at = from;
    empty = true;
    // Input at hand, read on from the file when it is used up.
    auto fill = [&] () -> bool
      {
        if (z.avail_in > 0)
          return true;
        if (at >= to)
          return false;
        ssize_t n;
        while ((n = ::pread (fd, in.data (),
                             std::min<off_t> (in.size (), to - at), at)) < 0
               && errno == EINTR)
          ;
        if (n <= 0)
          return false;
        at += n;
        z.next_in = reinterpret_cast<Bytef *> (in.data ());
        z.avail_in = n;
        return true;
      };
    for (;;)
      {
        if (! fill ())
          return false;
        z.next_out = reinterpret_cast<Bytef *> (out.data ());
        z.avail_out = out.size ();
        const int rc = inflate (&z, Z_NO_FLUSH);
        const std::size_t got = out.size () - z.avail_out;
        if (got > 0)
          {
            last = out[got - 1];
            empty = false;
          }
        octave_quit ();
        if (rc == Z_STREAM_END)
          {
            whole = at - z.avail_in;
            if (! fill ())
              return true;
            if (one || ! is_gzip (reinterpret_cast<const char *> (z.next_in),
                                  z.avail_in))
              return false;
            inflateReset (&z);
          }
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
          return false;
      }
  }

  // The last byte of the text of the gzip file FD of SIZE bytes, '\n' when
  // the text is empty; the fault, empty on success.  The last member is
  // looked for from the end, so that a log that grows a member at a time
  // is not inflated whole for each; the whole file is the fallback.
  inline std::string
  gzip_text_end (int fd, off_t size, char& last)
  {
    last = '\n';
    char head[2];
    if (::pread (fd, head, 2, 0) != 2 || ! is_gzip (head, 2))
      return "the file is not gzip data; gzip data cannot be added to it";
    // The smallest member is 20 bytes: a header of 10, an empty block, the
    // check value and the length.
    off_t end = size;
    const off_t step = bytes_per_check;
    std::vector<char> bytes;
    for (off_t low = size; low > 0; )
      {
        const off_t from = std::max<off_t> (0, low - step);
        // A header that starts in this window may end in the one above.
        const std::size_t n = std::min<off_t> (low - from + 3, size - from);
        bytes.resize (n);
        if (::pread (fd, bytes.data (), n, from) != static_cast<ssize_t> (n))
          break;
        for (off_t p = low - 1; p >= from; p--)
          {
            const unsigned char *b
              = reinterpret_cast<const unsigned char *> (bytes.data ())
                + (p - from);
            if (p + 20 > end || b[0] != 0x1f || b[1] != 0x8b || b[2] != 8
                || (b[3] & 0xE0) != 0)
              continue;
            bool empty;
            char byte;
            off_t whole;
            if (! inflate_range (fd, p, end, true, byte, empty, whole))
              continue;
            if (! empty)
              {
                last = byte;
                return "";
              }
            // An empty last member: the text ends in the one before.
            end = p;
          }
        low = from;
        octave_quit ();
      }
    if (end == 0)
      return "";
    bool empty;
    char byte;
    off_t whole;
    if (! inflate_range (fd, 0, size, false, byte, empty, whole))
      {
        // Where the file can be cut back to, to take new members again (a
        // crash during a gzip append leaves its member cut short).
        if (whole == 0)
          return "the gzip data of the file is damaged or cut short in its "
                 "first member";
        return "the gzip data of the file is damaged, cut short or has bytes "
               "after its end; its last whole member ends at byte offset "
               + std::to_string (whole) + ", and cut back to that length the "
               "file can be added to";
      }
    if (! empty)
      last = byte;
    return "";
  }


  // True when the name NAME stands for the open file of status ST, which
  // has not been removed.
  inline bool
  named_file (const std::string& name, const struct stat& st)
  {
    struct stat now;
    return st.st_nlink > 0 && ::stat (name.c_str (), &now) == 0
           && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
  }

  // The file NAME opened to append to, made when it is missing, and locked
  // when it is a regular file: FD, MADE when this call made it, READABLE
  // when its end can be read back, ST its status under the lock.  Returns
  // the fault, empty on success.  A name that was removed or given to
  // another file while the lock was awaited (another append removed the
  // file it had made) is opened again.
  inline std::string
  open_locked (const std::string& name, int& fd, bool& made, bool& readable,
               struct stat& st)
  {
    int fault = ENOENT;
    for (int tries = 0; tries < 100; tries++)
      {
        fault = 0;
        made = false;
        readable = true;
        while ((fd = ::open (name.c_str (), O_RDWR | O_APPEND | O_CLOEXEC)) < 0
               && errno == EINTR)
          ;
        if (fd < 0 && errno == EACCES)
          {
            readable = false;
            while ((fd = ::open (name.c_str (), O_WRONLY | O_APPEND
                                                | O_CLOEXEC)) < 0
                   && errno == EINTR)
              ;
          }
        if (fd < 0 && errno == ENOENT)
          {
            fd = ::open (name.c_str (), O_RDWR | O_APPEND | O_CREAT | O_EXCL
                                        | O_CLOEXEC, 0666);
            made = fd >= 0;
            // Made by another process meanwhile: open that one.
            if (fd < 0 && errno == EEXIST)
              {
                fault = EEXIST;
                continue;
              }
          }
        if (fd < 0)
          return write_open_fault (name, std::strerror (errno));
        if (::fstat (fd, &st) != 0)
          fault = errno;
        else if (S_ISDIR (st.st_mode))
          fault = EISDIR;
        if (fault != 0)
          {
            ::close (fd);
            return write_open_fault (name, std::strerror (fault));
          }
        if (! S_ISREG (st.st_mode))
          return "";
        int held;
        try
          {
            held = lock_file (fd);
          }
        catch (...)
          {
            // Ctrl-C: a file made here is removed while it is still empty
            // and nobody else holds it.
            if (made && try_lock_file (fd) == 0 && ::fstat (fd, &st) == 0
                && st.st_size == 0 && named_file (name, st))
              ::unlink (name.c_str ());
            ::close (fd);
            throw;
          }
        if (held != 0 && ! no_locks_here (held))
          {
            ::close (fd);
            return write_fault (name, "it cannot be locked: "
                                      + std::string (std::strerror (held)));
          }
        if (::fstat (fd, &st) == 0 && named_file (name, st))
          return "";
        fault = ENOENT;
        ::close (fd);
      }
    return write_open_fault (name, std::strerror (fault));
  }

  // Adds the SIZE bytes of DATA to the end of the file NAME, made when it
  // is missing; returns the fault, empty on success.  A regular file is
  // locked for the whole call, so that appends of other processes (that
  // lock too) go wholly before or after this one, and on any fault (Ctrl-C
  // too) it is cut back to the length it had when the lock was taken, or
  // removed when this call made it: only this call's bytes go.  When the
  // file's text does not end in a line feed, one is written first, so that
  // the text added starts a line of its own; a file whose end cannot be
  // read is refused rather than guessed at.  gzip DATA goes only to a gzip
  // file (as a member of its own, the line feed too), plain text only to a
  // file that is not gzip.
  inline std::string
  append_file (const std::string& name, const char *data, std::size_t size,
               bool sync = true)
  {
    const std::string unusable = name_fault (name);
    if (! unusable.empty ())
      return unusable;
    int fd;
    bool made, readable;
    struct stat st;
    const std::string unopened = open_locked (name, fd, made, readable, st);
    if (! unopened.empty ())
      return unopened;
    const bool regular = S_ISREG (st.st_mode);
    const off_t old = regular ? st.st_size : 0;
    // Undoes what was written, under the lock: the old length back, a file
    // made here and still empty but for this call's bytes removed.
    auto undo = [&] (int held)
      {
        if (! regular)
          return;
        // The name is looked at again: a tool that does not lock may have
        // renamed the file meanwhile (a log rotated).
        if (made && old == 0 && named_file (name, st))
          ::unlink (name.c_str ());
        else
          while (::ftruncate (held, old) != 0 && errno == EINTR)
            ;
      };
    bool ok = true;
    // Why the data cannot be added to this file.
    std::string refused;
    try
      {
        char last = '\n';
        const bool packed = is_gzip (data, size);
        if (regular && old > 0 && ! readable)
          refused = "its end cannot be read to see whether it ends in a "
                    "line feed: " + std::string (std::strerror (EACCES));
        else if (regular && old > 0)
          {
            char head[2];
            if (::pread (fd, head, 2, 0) != std::min<off_t> (old, 2)
                || ::pread (fd, &last, 1, old - 1) != 1)
              ok = false;
            else if (packed)
              refused = gzip_text_end (fd, old, last);
            else if (old >= 2 && is_gzip (head, 2))
              refused = "the file is gzip data; text cannot be added to it";
          }
        if (! refused.empty ())
          ok = false;
        if (ok && last != '\n')
          {
            std::string lf = "\n";
            if (packed && ! deflate_text ("\n", 1, lf))
              throw std::bad_alloc ();
            ok = write_all (fd, lf.data (), lf.size (), false);
          }
        ok = ok && write_all (fd, data, size, true)
             && (! sync || ! regular || ::fsync (fd) == 0);
      }
    catch (...)
      {
        undo (fd);
        ::close (fd);
        throw;
      }
    int fault = errno;
    if (! ok && refused.empty ())
      undo (fd);
    // A second descriptor holds the lock past the first one's close, whose
    // fault (a network file system's late write) still needs a cut-back.
    const int held = regular ? ::dup (fd) : -1;
    if (::close (fd) != 0 && ok)
      {
        fault = errno;
        ok = false;
        if (held >= 0)
          undo (held);
      }
    if (held >= 0)
      ::close (held);
    if (! refused.empty ())
      return write_fault (name, refused);
    return ok ? "" : write_fault (name, std::strerror (fault));
  }
}

#endif
