// __ledgerstream__: read the records of a file a batch at a time, in
// bounded memory: JSON Lines, the elements of one top-level array, or
// documents one after another; plain or gzip.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>
#include <octave/file-ops.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

// The reader's grammar, its messages and its builders.
#include "reader/grammar.h"
#include "reader/messages.h"
#include "reader/plain_builder.h"
#include "reader/tree_builder.h"

using ledger::basic_parser;
using ledger::json_parser;
using ledger::scan_error;

// The reader of ordinary values, for "Plain".
using plain_parser = basic_parser<ledger::plain_builder>;


namespace
{
  const char *const who = "ledgerstream";

  // The text of a file, plain or gzip (by its magic bytes), a piece at a
  // time.  Every fault comes back as a message.
  class text_source
  {
  public:
    text_source () = default;
    text_source (const text_source&) = delete;
    text_source& operator = (const text_source&) = delete;
    ~text_source ()
    {
      if (inflating)
        inflateEnd (&z);
      if (fd >= 0)
        ::close (fd);
    }

    // Opens NAME; the fault, or an empty text.
    std::string open (const std::string& name)
    {
      if (name.find ('\0') != std::string::npos)
        return "a file name cannot hold a NUL byte";
      while ((fd = ::open (name.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY
                                          | O_CLOEXEC)) < 0
             && errno == EINTR)
        octave_quit ();
      if (fd < 0)
        return std::strerror (errno);
      struct stat st;
      if (::fstat (fd, &st) != 0)
        return std::strerror (errno);
      if (S_ISDIR (st.st_mode))
        return std::strerror (EISDIR);
      pipe = S_ISFIFO (st.st_mode);
      if (! pipe && ! S_ISREG (st.st_mode))
        return "a device, not a file";
      raw.resize (std::size_t (1) << 20);
      return "";
    }

    // Up to ROOM bytes of text into TO: their count in GOT, 0 at the end
    // of the text for now (a file still being written may grow).
    std::string get (char *to, std::size_t room, std::size_t& got)
    {
      got = 0;
      // A few megabytes a call, read or inflated, so that Ctrl-C is looked
      // at between them.
      room = std::min (room, 4 * ledger::bytes_per_check);
      if (! decided)
        {
          // The first bytes tell gzip from plain text.
          std::string fault = load ();
          if (! fault.empty () || raw_len == 0)
            return fault;
          if (raw_len < 2 && ledger::is_gzip (raw.data (), raw_len))
            {
              fault = load ();
              if (! fault.empty ())
                return fault;
            }
          decided = true;
          if (raw_len >= 2 && ledger::is_gzip (raw.data (), raw_len))
            {
              z = z_stream ();
              if (inflateInit2 (&z, 15 + 16) != Z_OK)
                return "out of memory";
              inflating = true;
            }
        }
      if (! inflating)
        {
          if (raw_at < raw_len)
            {
              got = std::min (room, raw_len - raw_at);
              std::memcpy (to, raw.data () + raw_at, got);
              raw_at += got;
              return "";
            }
          return read_some (to, room, got);
        }
      return inflate_some (to, room, got);
    }

    // True after a fault that no later read can get past (damaged gzip
    // data, a failed read), unlike a text cut short that may grow.
    bool broken () const { return lost; }

  private:
    int fd = -1;
    bool lost = false;
    bool pipe = false;
    bool decided = false;
    bool inflating = false;
    bool member_done = false;
    z_stream z;
    std::vector<char> raw;
    std::size_t raw_at = 0;
    std::size_t raw_len = 0;

    // Bytes of the file into TO, waiting on a pipe with Ctrl-C looked at.
    std::string read_some (char *to, std::size_t room, std::size_t& got)
    {
      for (;;)
        {
          if (pipe)
            ledger::wait_readable (fd);
          const ssize_t n = ::read (fd, to, room);
          if (n >= 0)
            {
              got = n;
              return "";
            }
          if (errno != EINTR && errno != EAGAIN)
            {
              lost = true;
              return std::strerror (errno);
            }
          octave_quit ();
        }
    }

    // The raw buffer, refilled where it is used up, kept where it is not.
    std::string load ()
    {
      if (raw_at == raw_len)
        raw_at = raw_len = 0;
      if (raw_at > 0)
        {
          std::memmove (raw.data (), raw.data () + raw_at, raw_len - raw_at);
          raw_len -= raw_at;
          raw_at = 0;
        }
      std::size_t n = 0;
      const std::string fault = read_some (raw.data () + raw_len,
                                           raw.size () - raw_len, n);
      raw_len += n;
      return fault;
    }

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
                return member_done ? "" : "the gzip data is cut short";
            }
          if (member_done)
            {
              // Another member, or padding after the last one.
              if (! ledger::is_gzip (raw.data () + raw_at, raw_len - raw_at))
                {
                  raw_at = raw_len;
                  continue;
                }
              inflateReset (&z);
              member_done = false;
            }
          z.next_in = reinterpret_cast<Bytef *> (raw.data () + raw_at);
          z.avail_in = raw_len - raw_at;
          z.next_out = reinterpret_cast<Bytef *> (to);
          z.avail_out = room;
          const int rc = inflate (&z, Z_NO_FLUSH);
          raw_at = raw_len - z.avail_in;
          got = room - z.avail_out;
          if (rc == Z_STREAM_END)
            member_done = true;
          else if (rc != Z_OK && rc != Z_BUF_ERROR)
            {
              lost = true;
              return std::string ("the gzip data is damaged: ")
                     + (z.msg ? z.msg : "no reason given");
            }
        }
      return "";
    }
  };

  // The form of a file's records.
  enum class form { lines, array, documents };

  // Where an array's reading is: before its "[", among its elements, or
  // after its "]".
  enum class array_phase { before, first, elements, after };

  // Records with the first line and byte offset of each.
  struct batch
  {
    std::vector<octave_value> records;
    std::vector<double> lines;
    std::vector<double> offsets;

    std::size_t size () const { return records.size (); }

    void add (octave_value&& v, double line, double offset)
    {
      records.push_back (std::move (v));
      lines.push_back (line);
      offsets.push_back (offset);
    }

    // The first N of FROM, shared (values are copy-on-write).
    void copy (const batch& from, std::size_t n)
    {
      records.assign (from.records.begin (), from.records.begin () + n);
      lines.assign (from.lines.begin (), from.lines.begin () + n);
      offsets.assign (from.offsets.begin (), from.offsets.begin () + n);
    }

    // Those of FROM after its first SKIP, moved to the end of this.
    void take (batch& from, std::size_t skip)
    {
      if (size () == 0 && skip == 0)
        {
          // All of them, without a copy.
          std::swap (*this, from);
          return;
        }
      for (std::size_t i = skip; i < from.size (); i++)
        add (std::move (from.records[i]), from.lines[i], from.offsets[i]);
    }

    void drop_first (std::size_t n)
    {
      records.erase (records.begin (), records.begin () + n);
      lines.erase (lines.begin (), lines.begin () + n);
      offsets.erase (offsets.begin (), offsets.begin () + n);
    }
  };

  // One open stream: its file, its buffer of text from the next record on,
  // and the places of that text in the file.
  struct stream
  {
    text_source source;
    std::string shown;        // the file's name as messages show it
    ledger::settings options;
    form shape = form::lines;

    // The text from buf[0] to buf[filled]; the next record starts at AT.
    char *buf = nullptr;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    std::size_t at = 0;
    // Line at AT; file offset, line and column of buf[0].
    double at_line = 1;
    double base_offset = 0;
    double base_line = 1;
    double base_column = 1;

    bool ended = false;        // the text has ended (for now)
    bool opened = false;       // the byte-order mark has been looked at
    bool finished = false;     // nothing more to read
    array_phase phase = array_phase::before;

    // The first line and byte offset of each record of the last batch.
    Matrix lines;
    Matrix offsets;

    // Whole records read before a Ctrl-C stopped a read: the next ones.
    batch pending;

    ~stream () { std::free (buf); }
  };

  std::map<double, std::unique_ptr<stream>>&
  open_streams ()
  {
    static std::map<double, std::unique_ptr<stream>> table;
    return table;
  }

  double next_id = 1;

  stream&
  stream_of (const octave_value& id)
  {
    auto& table = open_streams ();
    const auto it = id.is_real_scalar () ? table.find (id.double_value ())
                                         : table.end ();
    if (it == table.end ())
      error_with_id ("ledgerkit:io", "%s: the stream is closed.", who);
    return *it->second;
  }

  // The characters of TEXT from FROM to TO, as a column counts them.
  double
  chars (std::string_view text, std::size_t from, std::size_t to)
  {
    double n = 0;
    for (std::size_t i = from; i < to; n++)
      {
        if (static_cast<unsigned char> (text[i]) < 0x80)
          i++;
        else
          i += json_parser::char_size (text, i);
        if ((i & (ledger::bytes_per_check - 1)) == 0)
          octave_quit ();
      }
    return n;
  }

  // Drops the text before the next record; what stays moves to buf[0].
  // Only once what was passed is at least as long as what stays, so that
  // a batch of one record does not move the rest of the buffer each time.
  void
  compact (stream& s)
  {
    if (s.at == 0 || s.at < s.filled - s.at)
      return;
    const std::string_view text (s.buf, s.at);
    const std::size_t lf = text.rfind ('\n');
    if (lf == std::string_view::npos)
      s.base_column += chars (text, 0, s.at);
    else
      s.base_column = 1 + chars (text, lf + 1, s.at);
    s.base_line = s.at_line;
    s.base_offset += s.at;
    std::memmove (s.buf, s.buf + s.at, s.filled - s.at);
    s.filled -= s.at;
    s.at = 0;
  }

  // More text at the end of the buffer, which grows when it is full; false
  // at the end of the text, or with FAULT set.
  bool
  more (stream& s, std::string& fault)
  {
    if (s.ended)
      return false;
    // A piece at a time, so that a batch reads little beyond its records.
    const std::size_t piece = std::size_t (256) << 10;
    if (s.capacity - s.filled < piece)
      {
        const std::size_t grown = std::max (4 * piece, 2 * s.capacity);
        char *b = static_cast<char *> (std::realloc (s.buf, grown));
        if (! b)
          {
            fault = "out of memory for the text of the records";
            return false;
          }
        s.buf = b;
        s.capacity = grown;
      }
    std::size_t got = 0;
    const std::string why = s.source.get (s.buf + s.filled, piece, got);
    if (! why.empty ())
      {
        fault = "unable to read the file '" + s.shown + "' (" + why + ").";
        return false;
      }
    s.filled += got;
    if (got == 0)
      s.ended = true;
    return got > 0;
  }

  // True when the fault of PARSER in TEXT is that TEXT ends inside a value:
  // a value cut short, not a wrong one.
  template <typename parser_type>
  bool
  ends_inside (const parser_type& parser, std::string_view text)
  {
    const std::size_t at = parser.cursor ();
    switch (parser.error_code ())
      {
      case scan_error::unterminated_comment:
      case scan_error::unterminated_string:
      case scan_error::unexpected_end:
        return true;
      case scan_error::invalid_value:
      case scan_error::invalid_u_escape:
      case scan_error::invalid_number:
      case scan_error::missing_key:
      case scan_error::missing_colon:
      case scan_error::missing_object_separator:
      case scan_error::missing_array_separator:
        break;
      default:
        return false;
      }
    if (at >= text.size ())
      return true;
    // What is left is the start of a word or of an escape.
    const std::string_view rest = text.substr (at);
    if (parser.error_code () == scan_error::invalid_u_escape)
      return rest.size () < 10
             && rest.find_first_not_of ("0123456789abcdefABCDEF\\u")
                == std::string_view::npos;
    for (const char *word : { "true", "false", "null", "NaN", "Infinity",
                              "-Infinity", "Inf", "-Inf", "-" })
      if (rest.size () < std::strlen (word)
          && std::string_view (word).substr (0, rest.size ()) == rest)
        return true;
    return false;
  }

  // The message of PARSER's fault, a text cut short named as such.
  template <typename parser_type>
  std::string
  fault_message (stream& s, parser_type& parser, std::string_view text,
                 bool at_end)
  {
    if (at_end && ends_inside (parser, text))
      {
        parser.forget_fault ();
        parser.fail_at (std::min (parser.cursor (), text.size ()),
                        scan_error::cut_short);
      }
    return s.shown + ": " + parser.error_message ();
  }

  // The line feeds from FROM to TO, Ctrl-C looked at between stretches (a
  // record may be as long as the file).
  double
  line_feeds (const char *from, const char *to)
  {
    double n = 0;
    while (from < to)
      {
        const char *stop = from + std::min<std::size_t> (to - from,
                                                         ledger::bytes_per_check);
        n += std::count (from, stop, '\n');
        from = stop;
        if (from < to)
          octave_quit ();
      }
    return n;
  }

  // Skips the rest of a bad element of an array from FROM: up to the comma
  // after it or the array's "]", over texts, comments and nested brackets.
  // The place after it, or npos when the text ends first.
  std::size_t
  skip_element (stream& s, std::size_t from, std::string& fault)
  {
    int depth = 0;
    bool in_text = false;
    for (std::size_t i = from; ; i++)
      {
        if (i >= s.filled)
          {
            if (! more (s, fault))
              return std::string::npos;
          }
        if ((i & 0xFFFFF) == 0)
          octave_quit ();
        const char c = s.buf[i];
        if (in_text)
          {
            if (c == '\\')
              i++;
            else if (c == '"' || c == '\n')
              in_text = false;
            continue;
          }
        switch (c)
          {
          case '"': in_text = true; break;
          case '[': case '{': depth++; break;
          case ']': case '}':
            if (depth == 0)
              return i;
            depth--;
            break;
          case ',':
            if (depth == 0)
              return i + 1;
            break;
          default: break;
          }
      }
  }

  // True when C can start a document: not a closing bracket, a member's
  // comma or colon, a blank or a comment.
  bool
  starts_document (char c, bool infnan)
  {
    return c == '{' || c == '[' || c == '"' || c == '-'
           || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n'
           || (infnan && (c == 'N' || c == 'I'));
  }

  // Where documents one after another go on after a bad one that starts at
  // START, its fault found at AT: the first line after START that starts,
  // in its first column, with what can start a document; the fault's place
  // itself when it is such a line start (a document left open, the next
  // one read as its member).  The end of a bad document cannot be known (a
  // bracket may be missing), but writers start each document on a line of
  // its own and indent the lines within one, so this loses no document
  // that they wrote, and takes no line within the bad one as a document of
  // its own unless that line is not indented.  npos when the text ends
  // first.
  std::size_t
  next_document (stream& s, std::size_t start, std::size_t at,
                 std::string& fault)
  {
    const bool infnan = s.options.infnan;
    std::size_t i = std::max (at, start + 1);
    for (std::size_t steps = 0; ; steps++)
      {
        if ((steps & 0xFFFF) == 0)
          octave_quit ();
        if (i >= s.filled && ! more (s, fault))
          return std::string::npos;
        if (s.buf[i - 1] == '\n' && starts_document (s.buf[i], infnan))
          return i;
        const void *lf = std::memchr (s.buf + i, '\n', s.filled - i);
        i = lf ? static_cast<const char *> (lf) - s.buf + 1 : s.filled;
      }
  }

  // Reads up to N records of S into OUT: first those read before a Ctrl-C
  // and not yet returned, then from the text.  The fault that stops the
  // batch goes to FAULT.  Nothing of S is changed but its buffer's end
  // until the batch is whole: then the records are consumed when the fault
  // is to be REPORTED with them or there is none, and with SKIP the bad
  // record too; with DRY none is.  A Ctrl-C keeps the whole records read
  // so far for the next read, so that the work is neither freed while the
  // interpreter waits nor done twice.
  template <typename parser_type>
  void
  read_batch (stream& s, double n, batch& out, std::string& fault,
              bool report, bool skip, bool dry = false)
  {
    // Those read before a Ctrl-C come first.
    const std::size_t held = std::min<double> (s.pending.size (), n);
    if (dry && held > 0)
      {
        out.copy (s.pending, held);
        return;
      }
    out.copy (s.pending, held);

    compact (s);
    // A file still being written may have grown since its end was met.
    s.ended = false;
    parser_type parser (std::string_view (), s.options);
    parser.set_origin (s.base_line, s.base_column);
    std::size_t cur = s.at;
    double line = s.at_line;
    array_phase phase = s.phase;
    bool opened = s.opened;
    bool finished = s.finished;
    // Where the stream goes on after a bad record, when it is skipped.
    std::size_t resume = std::string::npos;
    double resume_line = 0;
    int countdown = 4096;
    // The place after the last whole record: where a Ctrl-C leaves S.
    std::size_t safe_cur = cur;
    double safe_line = line;
    array_phase safe_phase = phase;
    bool safe_opened = opened;

    auto view = [&] (std::size_t end) { return std::string_view (s.buf, end); };

    // A whole record that starts at START and ends at NEXT, where the next
    // one (and NEXT_LINE) starts.
    auto accept = [&] (octave_value&& v, std::size_t start, std::size_t next,
                       double next_line)
      {
        out.add (std::move (v), line, s.base_offset + start);
        safe_cur = cur = next;
        safe_line = line = next_line;
        safe_opened = opened;
        if (s.shape == form::array)
          safe_phase = phase = array_phase::elements;
      };

    // Until the buffer holds the byte at I (or the text has ended).
    auto need = [&] (std::size_t i) -> bool
      {
        while (i >= s.filled)
          if (! more (s, fault))
            return false;
        return true;
      };

    // The byte-order mark, or a text in another encoding, at the start.
    auto open_text = [&] () -> bool
      {
        if (opened)
          return true;
        need (3);
        if (! fault.empty ())
          return false;
        parser.point (view (s.filled), cur);
        if (! parser.open_text ())
          {
            fault = s.shown + ": " + parser.error_message ();
            return false;
          }
        cur = parser.cursor ();
        opened = true;
        return true;
      };

    // Blanks (and comments) from CUR on, the buffer grown until something
    // else follows them or the text ends; false after a fault.
    auto blanks = [&] () -> bool
      {
        for (;;)
          {
            parser.point (view (s.filled), cur);
            parser.forget_fault ();
            const bool ok = parser.blanks ();
            const std::size_t stop = parser.cursor ();
            // A comment or a blank run may go on past the buffer's end.
            const bool open_end = ! ok ? ends_inside (parser, view (s.filled))
                                  : stop + 1 >= s.filled;
            if (open_end && ! s.ended && more (s, fault))
              continue;
            if (! fault.empty ())
              return false;
            if (! ok)
              {
                fault = fault_message (s, parser, view (s.filled), s.ended);
                return false;
              }
            line += line_feeds (s.buf + cur, s.buf + stop);
            cur = stop;
            return true;
          }
      };

    // One value at CUR nested DEPTH deep, the buffer grown until it is
    // whole; a top-level number or word must be followed by something.
    auto one_value = [&] (int depth, octave_value& v) -> bool
      {
        for (;;)
          {
            parser.point (view (s.filled), cur);
            parser.forget_fault ();
            auto built = parser.value_at (depth);
            const bool ok = parser.error_message ().empty ();
            const bool open_end
              = ok ? parser.cursor () >= s.filled
                : ends_inside (parser, view (s.filled));
            if (open_end && ! s.ended && more (s, fault))
              continue;
            if (! fault.empty ())
              return false;
            if (! ok)
              {
                fault = fault_message (s, parser, view (s.filled), s.ended);
                return false;
              }
            v = parser.result (built);
            return true;
          }
      };

    try
      {
        while (static_cast<double> (out.size ()) < n && ! finished)
          {
            if (--countdown == 0)
              {
                countdown = 4096;
                octave_quit ();
              }
            if (s.shape == form::lines)
              {
                if (! open_text ())
                  break;
                // The line from CUR: up to its line feed, or the text's end.
                std::size_t end;
                for (std::size_t from = cur; ; )
                  {
                    const void *lf = std::memchr (s.buf + from, '\n',
                                                  s.filled - from);
                    if (lf)
                      {
                        end = static_cast<const char *> (lf) - s.buf;
                        break;
                      }
                    from = s.filled;
                    if (! more (s, fault))
                      {
                        end = s.filled;
                        break;
                      }
                  }
                if (! fault.empty ())
                  break;
                if (cur == s.filled)
                  break;
                const bool last = end == s.filled;
                parser.point (view (end), cur);
                parser.forget_fault ();
                if (parser.blanks () && parser.cursor () < end)
                  {
                    const std::size_t start = parser.cursor ();
                    auto built = parser.last_value ();
                    if (parser.error_message ().empty ())
                      {
                        accept (parser.result (built), start,
                                last ? end : end + 1, line + 1);
                        continue;
                      }
                  }
                if (! parser.error_message ().empty ())
                  {
                    fault = fault_message (s, parser, view (end), last);
                    // A record cut short stays for a later read.
                    if (parser.error_code () != scan_error::cut_short)
                      {
                        resume = last ? end : end + 1;
                        resume_line = line + 1;
                      }
                    break;
                  }
                cur = last ? end : end + 1;
                line++;
                continue;
              }

            if (! open_text ())
              break;
            if (! blanks ())
              {
                // A comment where none is allowed, between documents: the
                // next one is looked for as after a bad one.
                if (s.shape == form::documents && ! fault.empty ()
                    && parser.error_code () != scan_error::cut_short
                    && parser.error_code () != scan_error::count)
                  {
                    std::string more_fault;
                    const std::size_t next
                      = next_document (s, cur, parser.cursor (), more_fault);
                    resume = next == std::string::npos ? s.filled : next;
                    resume_line = line + line_feeds (s.buf + cur,
                                                     s.buf + resume);
                  }
                break;
              }
            const bool at_end = cur >= s.filled && s.ended;

            if (s.shape == form::documents)
              {
                if (at_end)
                  break;
                const std::size_t start = cur;
                octave_value v;
                std::size_t bad_at = std::string::npos;
                if (! one_value (0, v))
                  {
                    if (fault.empty ()
                        || parser.error_code () == scan_error::cut_short
                        || parser.error_code () == scan_error::count)
                      break;
                    bad_at = parser.cursor ();
                  }
                else
                  {
                    // Documents are set apart by blanks, or by brackets or
                    // quotes that end or start one.
                    const std::size_t next = parser.cursor ();
                    if (next < s.filled)
                      {
                        const char c = s.buf[next];
                        const char p = s.buf[next - 1];
                        if (! (c == ' ' || c == '\n' || c == '\r'
                               || c == '\t' || c == '/' || c == '['
                               || c == '{' || c == '"' || p == ']'
                               || p == '}' || p == '"'))
                          {
                            parser.point (view (s.filled), next);
                            parser.fail_at (next, scan_error::text_after_value);
                            fault = s.shown + ": " + parser.error_message ();
                            bad_at = next;
                          }
                      }
                    if (bad_at == std::string::npos)
                      {
                        accept (std::move (v), start, next,
                                line + line_feeds (s.buf + start,
                                                   s.buf + next));
                        continue;
                      }
                  }
                std::string more_fault;
                const std::size_t next = next_document (s, start, bad_at,
                                                        more_fault);
                resume = next == std::string::npos ? s.filled : next;
                resume_line = line + line_feeds (s.buf + start,
                                                 s.buf + resume);
                break;
              }

            // The elements of one array.
            if (phase == array_phase::after)
              {
                if (! at_end)
                  {
                    parser.point (view (s.filled), cur);
                    parser.fail_at (cur, scan_error::text_after_value);
                    fault = s.shown + ": " + parser.error_message ();
                  }
                finished = fault.empty ();
                break;
              }
            if (phase == array_phase::before)
              {
                if (at_end || s.buf[cur] != '[')
                  {
                    parser.point (view (s.filled), cur);
                    parser.fail_at (cur, at_end && cur > 0
                                         ? scan_error::no_value
                                         : scan_error::not_an_array);
                    fault = s.shown + ": " + parser.error_message ();
                    break;
                  }
                cur++;
                phase = array_phase::first;
                continue;
              }
            if (at_end)
              {
                parser.point (view (s.filled), cur);
                parser.fail_at (cur, scan_error::cut_short);
                fault = s.shown + ": " + parser.error_message ();
                break;
              }
            const char c = s.buf[cur];
            if (phase == array_phase::first ? c == ']' : c == ']' || c == ',')
              {
                if (c == ']')
                  {
                    cur++;
                    phase = array_phase::after;
                    continue;
                  }
                // A comma after an element: another one, or with trailing
                // commas allowed the end.
                cur++;
                if (! blanks ())
                  break;
                if (s.options.commas && cur < s.filled && s.buf[cur] == ']')
                  {
                    cur++;
                    phase = array_phase::after;
                    continue;
                  }
                phase = array_phase::first;
                if (cur < s.filled && s.buf[cur] == ']')
                  {
                    parser.point (view (s.filled), cur);
                    parser.fail_at (cur, scan_error::trailing_comma);
                    fault = s.shown + ": " + parser.error_message ();
                    resume = cur;
                    resume_line = line;
                    break;
                  }
                if (cur >= s.filled)
                  continue;
              }
            else if (phase == array_phase::elements)
              {
                parser.point (view (s.filled), cur);
                parser.fail_at (cur, scan_error::missing_array_separator);
                fault = s.shown + ": " + parser.error_message ();
                std::string more_fault;
                const std::size_t next = skip_element (s, cur, more_fault);
                if (next != std::string::npos)
                  {
                    resume = next;
                    resume_line = line + line_feeds (s.buf + cur,
                                                     s.buf + next);
                  }
                break;
              }
            const std::size_t start = cur;
            octave_value v;
            if (! one_value (1, v))
              {
                if (parser.error_code () != scan_error::cut_short)
                  {
                    std::string more_fault;
                    const std::size_t next = skip_element (s, start,
                                                           more_fault);
                    if (next != std::string::npos)
                      {
                        resume = next;
                        resume_line = line + line_feeds (s.buf + start,
                                                         s.buf + next);
                      }
                  }
                break;
              }
            const std::size_t next = parser.cursor ();
            accept (std::move (v), start, next,
                    line + line_feeds (s.buf + start, s.buf + next));
          }
      }
    catch (const octave::interrupt_exception&)
      {
        // The whole records stay for the next read, past the place where
        // S now stands.
        if (! dry)
          {
            s.pending.take (out, held);
            s.at = safe_cur;
            s.at_line = safe_line;
            s.phase = safe_phase;
            s.opened = safe_opened;
          }
        throw;
      }

    // The batch is whole: its records are consumed, and the bad one when
    // it is skipped.  A fault that is raised consumes nothing.
    if (dry || (! fault.empty () && ! report))
      return;
    s.pending.drop_first (held);
    s.at = cur;
    s.at_line = line;
    s.phase = phase;
    s.opened = opened;
    s.finished = finished;
    if (! fault.empty () && skip)
      {
        if (resume != std::string::npos)
          {
            s.at = resume;
            s.at_line = resume_line;
            if (s.shape == form::array)
              s.phase = s.buf[resume - 1] == ',' ? array_phase::first
                        : array_phase::elements;
          }
        else if (s.shape == form::array
                 && parser.error_code () != scan_error::cut_short)
          s.finished = true;
        // The text cannot be read past this fault (nor when it is not
        // UTF-8): the records before it were all.
        const scan_error code = parser.error_code ();
        if (s.source.broken ()
            || (! s.opened && (code == scan_error::utf32le
                               || code == scan_error::utf32be
                               || code == scan_error::utf16le
                               || code == scan_error::utf16be)))
          s.finished = true;
      }
  }

  Matrix
  column_of (const std::vector<double>& v)
  {
    Matrix m (v.size (), 1);
    std::copy (v.begin (), v.end (), m.fortran_vec ());
    return m;
  }
}

DEFUN_DLD (__ledgerstream__, args, nargout,
  "-*- texinfo -*-\n"
  "  @deftypefn {ledgerkit} {@var{id} =} __ledgerstream__ "
  "(\"open\", @var{file}, @var{name}, @var{setting}, @dots{})\n"
  "@deftypefnx {ledgerkit} {[@var{recs}, @var{errmsg}] =} __ledgerstream__ "
  "(\"read\", @var{id}, @var{n}, @var{skip})\n"
  "@deftypefnx {ledgerkit} {@var{tf} =} __ledgerstream__ (\"done\", @var{id})\n"
  "@deftypefnx {ledgerkit} {[@var{lines}, @var{offsets}] =} __ledgerstream__ "
  "(\"places\", @var{id})\n"
  "@deftypefnx {ledgerkit} {} __ledgerstream__ (\"close\", @var{id})\n"
  "@deftypefnx {ledgerkit} {@var{n} =} __ledgerstream__ (\"count\")\n"
  "\n"
  "\n"
  "The streams of @qcode{ledgerstream}: open a file with its options "
  "(@var{id} names the stream), read the next @var{n} records as a column "
  "cell of trees, tell whether all was read, give the first line and byte "
  "offset of each record of the last batch, close it; \"count\" is the "
  "number of open streams.  A fault raises an error in the name of "
  "@qcode{ledgerstream}, unless @var{errmsg} is asked for; with @var{skip} "
  "the bad record is then passed over.\n"
  "\n"
  "This is a helper function for @qcode{ledgerstream}.  "
  "Do NOT call it directly.\n"
  "\n"
  "@end deftypefn")
{
  const int nargs = args.length ();
  if (nargs < 1 || ! args(0).is_string ())
    error ("__ledgerstream__: an action is required.");
  const std::string action = args(0).string_value ();
  auto& table = open_streams ();

  if (action == "count")
    return ovl (static_cast<double> (table.size ()));
  if (nargs < 2)
    error ("__ledgerstream__: %s needs a stream.", action.c_str ());

  if (action == "open")
    {
      const std::string given = ledger::text_argument (who, "FILE", args(1));
      // JSON Lines unless the options say otherwise.
      ledger::settings lines;
      lines.lines = true;
      auto s = std::make_unique<stream> ();
      s->options = ledger::read_options (who, ledger::to_stream, args, 2,
                                         lines);
      s->shape = s->options.array ? form::array
                 : s->options.lines ? form::lines : form::documents;
      s->shown = ledger::shown_name (given);
      const std::string name = octave::sys::file_ops::tilde_expand (given);
      const std::string fault = s->source.open (name);
      if (! fault.empty ())
        error_with_id ("ledgerkit:io", "%s: unable to open the file '%s' for "
                       "reading (%s).", who, s->shown.c_str (),
                       fault.c_str ());
      const double id = next_id++;
      table.emplace (id, std::move (s));
      return ovl (id);
    }

  if (action == "close")
    {
      if (args(1).is_real_scalar ())
        table.erase (args(1).double_value ());
      return octave_value_list ();
    }
  if (action != "read" && action != "done" && action != "places")
    error ("__ledgerstream__: unknown action '%s'.", action.c_str ());
  stream& s = stream_of (args(1));
  if (action == "read")
    {
      if (nargs < 3)
        error ("__ledgerstream__: read needs a count.");
      const octave_value& count = args(2);
      const double n = count.is_real_scalar () ? count.double_value () : -1;
      if (! (n >= 0) || n != std::floor (n))
        ledger::argument_error (who, "N must be a whole number of records, "
                                     "0 or more");
      const bool skip = nargs > 3 && args(3).bool_value ();
      batch b;
      std::string fault;
      if (s.options.plain)
        read_batch<plain_parser> (s, n, b, fault, nargout >= 2,
                                  skip && nargout >= 2);
      else
        read_batch<json_parser> (s, n, b, fault, nargout >= 2,
                                 skip && nargout >= 2);
      if (! fault.empty () && nargout < 2)
        error_with_id ("ledgerkit:parse", "%s: %s", who, fault.c_str ());
      s.lines = column_of (b.lines);
      s.offsets = column_of (b.offsets);
      Cell c = ledger::take_cell (b.records, 0, dim_vector (b.size (), 1));
      octave_value_list out (2);
      out(0) = c;
      out(1) = fault.empty () ? octave_value (charNDArray (), '\'')
               : octave_value (std::string (who) + ": " + fault, '\'');
      return out;
    }
  if (action == "done")
    {
      // The end is known once it is met: a record is looked for, and left
      // in place.
      batch next;
      std::string fault;
      if (s.options.plain)
        read_batch<plain_parser> (s, 1, next, fault, false, false, true);
      else
        read_batch<json_parser> (s, 1, next, fault, false, false, true);
      return ovl (next.size () == 0 && fault.empty ());
    }
  return ovl (s.lines, s.offsets);
}

/*
## The entry's own checks; its reading is tested in tests/stream.tst.
%!error <an action is required> __ledgerstream__ ()
%!error <an action is required> __ledgerstream__ (1)
%!error <read needs a stream> __ledgerstream__ ("read")
%!error <unknown action 'nothing'> __ledgerstream__ ("nothing", 1, 2)
%!error <the stream is closed> __ledgerstream__ ("read", -1, 1)
%!error <FILE must be a character row> __ledgerstream__ ("open", 1)
%!error <the value of 'Array' must be true or false> __ledgerstream__ ("open", "/dev/null", "Array", "yes")
%!test
%! f = [tempname() ".jsonl"];
%! fid = fopen (f, "w");
%! fputs (fid, "1\n2\n");
%! fclose (fid);
%! unwind_protect
%!   id = __ledgerstream__ ("open", f, "Plain", true);
%!   assert (__ledgerstream__ ("read", id, 0), cell (0, 1));
%!   assert (! __ledgerstream__ ("done", id));
%!   assert (__ledgerstream__ ("read", id, 5), {1; 2});
%!   [l, o] = __ledgerstream__ ("places", id);
%!   assert ([l, o], [1 0; 2 2]);
%!   assert (__ledgerstream__ ("done", id));
%!   __ledgerstream__ ("close", id);
%!   __ledgerstream__ ("close", id);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
*/
