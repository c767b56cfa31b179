// Replacing a file so that it holds the old text or the whole new one at
// every moment, and the gzip data a file named ".gz" is written as.  Every
// fault comes back as a message; nothing here raises an error but Ctrl-C.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_REPLACE_FILE_H
#define LEDGERKIT_CORE_REPLACE_FILE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include "core/byte_source.h"

namespace ledger
{
  // The gzip data (one member) of the SIZE bytes of DATA into OUT; false
  // when memory runs out.
  inline bool
  deflate_text (const char *data, std::size_t size, std::string& out)
  {
    z_stream z = z_stream ();
    if (deflateInit2 (&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
      return false;
    struct ender
    {
      z_stream *z;
      ~ender () { deflateEnd (z); }
    } end_at_exit { &z };
    out.clear ();
    z.next_in = reinterpret_cast<Bytef *> (const_cast<char *> (data));
    std::size_t in_left = size;
    int rc = Z_OK;
    while (rc != Z_STREAM_END)
      {
        const uInt in_step = std::min (in_left, bytes_per_check);
        z.avail_in = in_step;
        const int flush = in_left == in_step ? Z_FINISH : Z_NO_FLUSH;
        const std::size_t at = out.size ();
        out.resize (at + bytes_per_check);
        z.next_out = reinterpret_cast<Bytef *> (&out[at]);
        z.avail_out = bytes_per_check;
        rc = deflate (&z, flush);
        out.resize (out.size () - z.avail_out);
        in_left -= in_step - z.avail_in;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
          return false;
        octave_quit ();
      }
    return true;
  }

  // True when the file NAME is to be written as gzip: its name ends in
  // ".gz".
  inline bool
  gzip_name (const std::string& name)
  {
    return name.size () > 3 && name.compare (name.size () - 3, 3, ".gz") == 0;
  }

  // ---- replacing ----------------------------------------------------------
  // The whole text goes to a new file beside the target, flushed to disk and
  // renamed over it.  Where no new file can take the target's place (a
  // folder that takes no new file, an owner this process cannot give), the
  // text is written over the old one, but only once its room on the disk is
  // reserved: a full disk then refuses the text before a byte of the old one
  // is lost.

  // A new file that is removed again unless it was renamed into place,
  // however the call ends (a fault, Ctrl-C).
  struct temp_file
  {
    std::string path;
    int fd = -1;

    temp_file () = default;
    temp_file (const temp_file&) = delete;
    temp_file& operator = (const temp_file&) = delete;
    ~temp_file ()
    {
      if (fd >= 0)
        ::close (fd);
      if (! path.empty ())
        ::unlink (path.c_str ());
    }
  };

  inline std::string
  write_open_fault (const std::string& name, const std::string& why)
  {
    return "unable to open the file '" + shown_name (name)
           + "' for writing (" + why + ").";
  }

  inline std::string
  write_fault (const std::string& name, const std::string& why)
  {
    return "unable to write the file '" + shown_name (name) + "' (" + why
           + ").";
  }

  // Why no file can be written under NAME (none given, or one that holds
  // a NUL byte); empty when one can.
  inline std::string
  name_fault (const std::string& name)
  {
    if (name.empty ())
      return write_open_fault (name, std::strerror (ENOENT));
    if (name.find ('\0') != std::string::npos)
      return write_open_fault (name, nul_in_name);
    return "";
  }

  // Writes all SIZE bytes of DATA to FD; false with errno set on a fault.
  // With QUIT, Ctrl-C is looked for between pieces.
  inline bool
  write_all (int fd, const char *data, std::size_t size, bool quit)
  {
    const std::size_t piece = std::size_t (8) << 20;
    while (size > 0)
      {
        if (quit)
          octave_quit ();
        const ssize_t n = ::write (fd, data, std::min (size, piece));
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          {
            if (n == 0)
              errno = EIO;
            return false;
          }
        data += n;
        size -= n;
      }
    return true;
  }

  // Turns the name TARGET into the file it stands for after symbolic
  // links; ST is its status and EXISTS says whether there is one.  False
  // with errno set when the name cannot be followed.
  inline bool
  follow (std::string& target, struct stat& st, bool& exists)
  {
    for (int hops = 0; hops < 40; hops++)
      {
        if (::lstat (target.c_str (), &st) != 0)
          {
            exists = false;
            return errno == ENOENT;
          }
        exists = true;
        if (! S_ISLNK (st.st_mode))
          return true;
        std::vector<char> link (st.st_size > 0 ? st.st_size + 1 : 4096);
        const ssize_t n = ::readlink (target.c_str (), link.data (),
                                      link.size ());
        if (n < 0)
          return false;
        const std::string to (link.data (), n);
        const std::size_t slash = target.rfind ('/');
        if (to[0] == '/' || slash == std::string::npos)
          target = to;
        else
          target = target.substr (0, slash + 1) + to;
      }
    errno = ELOOP;
    return false;
  }

  // Writes the text over what is not a regular file (a device, a pipe).
  inline std::string
  write_stream (const std::string& name, const std::string& target,
                const char *data, std::size_t size)
  {
    const int fd = ::open (target.c_str (),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return write_open_fault (name, std::strerror (errno));
    const bool ok = write_all (fd, data, size, true);
    const int fault = errno;
    ::close (fd);
    return ok ? "" : write_fault (name, std::strerror (fault));
  }

  // Writes the text over the regular file TARGET in place, where no new
  // file can take its place (WHY says what the new file met).  The room is
  // reserved first; where it cannot be, the file is left as it was.
  inline std::string
  write_in_place (const std::string& name, const std::string& target,
                  const char *data, std::size_t size, bool sync,
                  const std::string& why)
  {
    const int fd = ::open (target.c_str (), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return write_open_fault (name, std::strerror (errno));
    const int room = size > 0 ? ::posix_fallocate (fd, 0, size) : 0;
    if (room != 0)
      {
        ::close (fd);
        return write_fault (name, why + "; nor can its room be reserved to "
                                  "write it in place: "
                                  + std::string (std::strerror (room))
                                  + "; it is left as it was");
      }
    bool ok = write_all (fd, data, size, false)
              && ::ftruncate (fd, size) == 0
              && (! sync || ::fsync (fd) == 0);
    const int fault = errno;
    if (::close (fd) != 0 && ok)
      return write_fault (name, std::strerror (errno));
    return ok ? "" : write_fault (name, std::strerror (fault));
  }

  // Replaces the file NAME by the SIZE bytes of DATA; returns the fault,
  // empty on success.  With SYNC the new text and its name are forced to
  // the disk before the call returns.
  inline std::string
  replace_file (const std::string& name, const char *data, std::size_t size,
                bool sync = true)
  {
    const std::string unusable = name_fault (name);
    if (! unusable.empty ())
      return unusable;
    std::string target = name;
    struct stat st;
    bool exists;
    if (! follow (target, st, exists))
      return write_open_fault (name, std::strerror (errno));
    if (exists && S_ISDIR (st.st_mode))
      return write_open_fault (name, std::strerror (EISDIR));
    if (exists && ! S_ISREG (st.st_mode))
      return write_stream (name, target, data, size);
    // The rename needs only the folder's permission: the file's own is
    // asked for as opening it to write would.
    if (exists
        && ::faccessat (AT_FDCWD, target.c_str (), W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM || errno == EROFS))
      return write_open_fault (name, std::strerror (errno));

    const std::size_t slash = target.rfind ('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0 ? "/" : target.substr (0, slash);
    // The new file's name says whose it is, and stays within the length
    // of a name.
    std::string base = target.substr (slash == std::string::npos ? 0
                                      : slash + 1);
    if (base.size () > 200)
      base.resize (200);
    temp_file tmp;
    std::string path = folder + "/" + base + ".saveledger-XXXXXX";
    tmp.fd = ::mkostemp (&path[0], O_CLOEXEC);
    if (tmp.fd < 0)
      {
        const std::string why
          = std::string ("no new file can be made in its folder: ")
            + std::strerror (errno);
        if (exists)
          return write_in_place (name, target, data, size, sync, why);
        return write_open_fault (name, std::strerror (errno));
      }
    tmp.path = path;

    if (exists)
      {
        // The file keeps its owner where this process may give it; where
        // it may not, the file is written in place rather than taken over.
        if ((st.st_uid != ::geteuid () || st.st_gid != ::getegid ())
            && ::fchown (tmp.fd, st.st_uid, st.st_gid) != 0)
          {
            const std::string why
              = std::string ("a new file cannot be given its owner: ")
                + std::strerror (errno);
            ::close (tmp.fd);
            tmp.fd = -1;
            ::unlink (tmp.path.c_str ());
            tmp.path.clear ();
            return write_in_place (name, target, data, size, sync, why);
          }
        ::fchmod (tmp.fd, st.st_mode & 07777);
      }
    else
      {
        const mode_t mask = ::umask (0);
        ::umask (mask);
        ::fchmod (tmp.fd, 0666 & ~mask);
      }

    if (! write_all (tmp.fd, data, size, true)
        || (sync && ::fsync (tmp.fd) != 0))
      return write_fault (name, std::strerror (errno));
    const int fd = tmp.fd;
    tmp.fd = -1;
    if (::close (fd) != 0)
      return write_fault (name, std::strerror (errno));
    if (::rename (tmp.path.c_str (), target.c_str ()) != 0)
      return write_fault (name, std::strerror (errno));
    tmp.path.clear ();

    // The rename itself reaches the disk with the folder.
    if (sync)
      {
        const int dir = ::open (folder.c_str (), O_RDONLY | O_DIRECTORY
                                                 | O_CLOEXEC);
        if (dir >= 0)
          {
            ::fsync (dir);
            ::close (dir);
          }
      }
    return "";
  }
}

#endif
