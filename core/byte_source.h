// The bytes of a file as its text, a piece at a time: a regular file or a
// pipe, plain or gzip (told by its magic bytes, whatever its name).  The
// one way the whole-file reader and the stream open, read and inflate a
// file, and word what goes wrong; every fault comes back as a message,
// nothing here raises an error but Ctrl-C.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_BYTE_SOURCE_H
#define LEDGERKIT_CORE_BYTE_SOURCE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

namespace ledger
{
  // Bytes between looks for Ctrl-C in a loop over a text or a file.
  constexpr std::size_t bytes_per_check = std::size_t (1) << 20;

  // A file name as a message shows it: a NUL byte written \0.
  inline std::string
  shown_name (const std::string& name)
  {
    std::string shown;
    for (char c : name)
      if (c)
        shown += c;
      else
        shown += "\\0";
    return shown;
  }

  // Why no file has a name that holds a NUL byte: the system's names end
  // at one.
  constexpr const char *nul_in_name = "a file name cannot hold a NUL byte";

  // The faults of reading the file that messages call SHOWN: it could not
  // be opened (or is not read at all), or its reading failed.
  inline std::string
  read_open_fault (const std::string& shown, const std::string& why)
  {
    return "unable to open the file '" + shown + "' for reading (" + why
           + ").";
  }

  inline std::string
  read_fault (const std::string& shown, const std::string& why)
  {
    return "unable to read the file '" + shown + "' (" + why + ").";
  }

  // A pipe: wait for bytes or its end, looking at Ctrl-C 20 times a second.
  inline void
  wait_readable (int fd)
  {
    for (;;)
      {
        pollfd want = { fd, POLLIN, 0 };
        if (::poll (&want, 1, 50) > 0)
          return;
        octave_quit ();
      }
  }

  // gzip's magic bytes, as far as SIZE bytes show them: no JSON text starts
  // with the control byte 0x1F, so they tell a compressed file whatever its
  // name.
  inline bool
  is_gzip (const char *bytes, std::size_t size)
  {
    return size >= 1 && static_cast<unsigned char> (bytes[0]) == 0x1F
           && (size < 2 || static_cast<unsigned char> (bytes[1]) == 0x8B);
  }

  // A fault at the end of gzip data, whose text before it is whole: the
  // data cut short (a member not ended), or bytes other than zeros after
  // its last member.  Offsets count from 0; a member's end is in the file,
  // the rest in its text.
  struct gzip_end
  {
    bool cut = false;
    bool after = false;
    double member_end = 0;     // where the last whole member ends, or 0
    double after_at = 0;       // where the bytes after the data start

    bool set () const { return cut || after; }
  };

  // The words of END at line LINE, column COLUMN and byte OFFSET of the
  // text: where a file can be cut back to.
  inline std::string
  gzip_end_text (const gzip_end& end, double line, double column,
                 double offset)
  {
    const auto n = [] (double v) { return std::to_string (uint64_t (v)); };
    const std::string place = "line " + n (line) + ", column " + n (column)
                              + " (byte " + n (offset) + " of the text)";
    if (end.after)
      return "text follows the end of the gzip data, at byte "
             + n (end.after_at) + " of the file, after " + place + ".";
    return "the gzip data is cut short at " + place
           + (end.member_end > 0
              ? "; its last whole member ends at byte " + n (end.member_end)
                + " of the file."
              : "; no member of it is whole.");
  }

  class byte_source
  {
  public:
    byte_source () = default;
    byte_source (const byte_source&) = delete;
    byte_source& operator = (const byte_source&) = delete;
    ~byte_source ()
    {
      if (inflating)
        inflateEnd (&z);
      if (fd >= 0)
        ::close (fd);
    }

    // Opens the file PATH, which messages call SHOWN; the fault, or an
    // empty text.  A directory or a device is refused.  A regular file is
    // read as long as it was then, unless it is FOLLOWed as it grows.
    std::string open (const std::string& path, const std::string& shown,
                      bool follow = false)
    {
      name = shown;
      // Absolute, so that a change of folder meanwhile changes nothing.
      opened_path = path;
      if (! path.empty () && path[0] != '/')
        {
          char here[4096];
          if (::getcwd (here, sizeof here))
            opened_path = std::string (here) + "/" + path;
        }
      growing = follow;
      if (path.find ('\0') != std::string::npos)
        return read_open_fault (name, nul_in_name);
      while ((fd = ::open (path.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY
                                          | O_CLOEXEC)) < 0
             && errno == EINTR)
        octave_quit ();
      if (fd < 0)
        return read_open_fault (name, std::strerror (errno));
      struct stat st;
      if (::fstat (fd, &st) != 0)
        return read_open_fault (name, std::strerror (errno));
      if (S_ISDIR (st.st_mode))
        return read_open_fault (name, std::strerror (EISDIR));
      pipe = S_ISFIFO (st.st_mode);
      if (! pipe && ! S_ISREG (st.st_mode))
        return read_open_fault (name, "a device, not a file");
      size = pipe ? 0 : st.st_size;
      inode = st.st_ino;
      device = st.st_dev;
      // A file of no size may be one whose size the system does not give.
      bounded = ! pipe && ! follow && size > 0;
      return "";
    }

    // Why the file is no longer the one opened: shrunk, or another file
    // under its name; an empty text while it is.  A removed file is still
    // read whole.
    std::string changed () const
    {
      if (pipe || fd < 0)
        return "";
      struct stat st;
      if (::fstat (fd, &st) == 0 && S_ISREG (st.st_mode)
          && uint64_t (st.st_size) < std::max (size, got_bytes))
        return shrunk ();
      if (::stat (opened_path.c_str (), &st) == 0
          && (st.st_ino != inode || st.st_dev != device))
        return "the file '" + name + "' was replaced by another since it "
               "was opened.";
      return "";
    }

    // The file's size when it was opened; 0 for a pipe, or a file whose
    // size the system does not give (as under /proc).
    uint64_t file_size () const { return size; }
    bool is_pipe () const { return pipe; }

    // True once the text is known to be gzip data, inflated as it is read.
    bool packed () const { return inflating; }

    // Up to ROOM bytes of text into TO: their count in GOT, 0 at the end
    // of the text for now (a file still being written may grow).
    std::string get (char *to, std::size_t room, std::size_t& got)
    {
      got = 0;
      end = gzip_end ();
      // A few megabytes a call, read or inflated, so that Ctrl-C is looked
      // at between them.
      room = std::min (room, 4 * bytes_per_check);
      if (inflating)
        return inflate_some (to, room, got);
      if (raw_at < raw_len)
        {
          got = std::min (room, raw_len - raw_at);
          std::memcpy (to, raw.get () + raw_at, got);
          raw_at += got;
          return "";
        }
      const std::string fault = read_some (to, room, got);
      if (decided || ! fault.empty () || got == 0)
        return fault;
      // The first bytes tell gzip from plain text; those of gzip data go
      // to the buffer of compressed bytes.
      if (! is_gzip (to, got))
        {
          decided = true;
          return "";
        }
      raw_cap = std::max (raw_size, got);
      raw.reset (new char[raw_cap]);
      std::memcpy (raw.get (), to, got);
      raw_at = 0;
      raw_len = got;
      got = 0;
      if (raw_len < 2)
        {
          const std::string more = load ();
          if (! more.empty ())
            return more;
        }
      decided = true;
      if (raw_len < 2 || ! is_gzip (raw.get (), raw_len))
        return get (to, room, got);
      z = z_stream ();
      if (inflateInit2 (&z, 15 + 16) != Z_OK)
        return read_fault (name, "out of memory");
      inflating = true;
      return inflate_some (to, room, got);
    }

    // True after a fault that no later read can get past (damaged gzip
    // data, a failed read), unlike a text cut short that may grow.
    bool broken () const { return lost; }

    // The fault at the end of gzip data, when the last get gave one.
    const gzip_end& end_fault () const { return end; }

  private:
    // Compressed bytes read at a time.
    static constexpr std::size_t raw_size = std::size_t (1) << 20;

    std::string name;          // the file as messages show it
    std::string opened_path;
    int fd = -1;
    uint64_t size = 0;
    uint64_t got_bytes = 0;    // read from the file so far
    bool bounded = false;      // read no further than SIZE
    bool growing = false;      // followed as it is written
    ino_t inode = 0;
    dev_t device = 0;
    gzip_end end;
    double member_end = 0;
    bool lost = false;
    bool pipe = false;
    bool decided = false;
    bool inflating = false;
    bool member_done = false;
    bool padding = false;      // zeros after the last member
    z_stream z;
    std::unique_ptr<char[]> raw;
    std::size_t raw_cap = 0;
    std::size_t raw_at = 0;
    std::size_t raw_len = 0;

    std::string shrunk () const
    {
      return "the file '" + name + "' has shrunk since it was opened.";
    }

    // Bytes of the file into TO, waiting on a pipe with Ctrl-C looked at;
    // a bounded file no further than its size when it was opened.
    std::string read_some (char *to, std::size_t room, std::size_t& got)
    {
      if (bounded)
        {
          room = std::min<uint64_t> (room, size - got_bytes);
          if (room == 0)
            return "";
        }
      for (;;)
        {
          if (pipe)
            wait_readable (fd);
          const ssize_t n = ::read (fd, to, room);
          if (n >= 0)
            {
              got = n;
              got_bytes += n;
              if (n == 0 && bounded)
                {
                  lost = true;
                  return shrunk ();
                }
              return "";
            }
          if (errno != EINTR && errno != EAGAIN)
            {
              lost = true;
              return read_fault (name, std::strerror (errno));
            }
          octave_quit ();
        }
    }

    // The compressed bytes, refilled where they are used up, kept where
    // they are not.
    std::string load ()
    {
      if (raw_at == raw_len)
        raw_at = raw_len = 0;
      if (raw_at > 0)
        {
          std::memmove (raw.get (), raw.get () + raw_at, raw_len - raw_at);
          raw_len -= raw_at;
          raw_at = 0;
        }
      std::size_t n = 0;
      const std::string fault = read_some (raw.get () + raw_len,
                                           raw_cap - raw_len, n);
      raw_len += n;
      return fault;
    }

    // The place in the file of the compressed byte at RAW_AT.
    double raw_place () const
    {
      return double (got_bytes) - double (raw_len - raw_at);
    }

    // Every member of the gzip data, one after another; zeros after the
    // last one are padding, as gzip itself takes them, and anything else
    // there is a fault.  Data cut short is one too, unless the file is
    // followed: its writer may not have ended the member yet.
    std::string inflate_some (char *to, std::size_t room, std::size_t& got)
    {
      while (got == 0)
        {
          if (raw_at == raw_len)
            {
              const std::string fault = load ();
              if (! fault.empty ())
                return fault;
              if (raw_len == 0)
                {
                  if (member_done || padding)
                    return "";
                  end.cut = true;
                  end.member_end = member_end;
                  lost = ! growing;
                  return read_fault (name, "the gzip data is cut short");
                }
            }
          if (padding || member_done)
            {
              if (raw[raw_at] == 0)
                {
                  padding = true;
                  raw_at++;
                  continue;
                }
              if (padding || ! is_gzip (raw.get () + raw_at, raw_len - raw_at))
                {
                  end.after = true;
                  end.after_at = raw_place ();
                  lost = true;
                  return read_fault (name, "text follows the end of the "
                                           "gzip data");
                }
              inflateReset (&z);
              member_done = false;
            }
          z.next_in = reinterpret_cast<Bytef *> (raw.get () + raw_at);
          z.avail_in = raw_len - raw_at;
          z.next_out = reinterpret_cast<Bytef *> (to);
          z.avail_out = room;
          const int rc = inflate (&z, Z_NO_FLUSH);
          raw_at = raw_len - z.avail_in;
          got = room - z.avail_out;
          if (rc == Z_STREAM_END)
            {
              member_done = true;
              member_end = raw_place ();
            }
          else if (rc != Z_OK && rc != Z_BUF_ERROR)
            {
              lost = true;
              return read_fault (name,
                                    std::string ("the gzip data is damaged: ")
                                    + (z.msg ? z.msg : "no reason given"));
            }
        }
      return "";
    }
  };
}

#endif
