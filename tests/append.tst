## Writing where the file says no: a file its user may not write is not
## replaced, a file whose end cannot be read is not appended to blindly, and
## a gzip file whose last member is cut says where it can be cut back to.
## The permission cases run as a user other than root (nobody, by setpriv,
## when the tests run as root; skipped where nobody cannot run the module).

%!function bytes = read_bytes (file)
%!  fid = fopen (file, "r");
%!  bytes = fread (fid, Inf, "*char").';
%!  fclose (fid);
%!endfunction

%!function write_bytes (file, bytes)
%!  fid = fopen (file, "w");
%!  fwrite (fid, bytes);
%!  fclose (fid);
%!endfunction

## The lines a child interpreter prints running CODE as a user other than
## root, with saveledger on its path.
%!function out = as_other_user (code, folder)
%!  run_as = "";
%!  if (getuid () == 0)
%!    run_as = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
%!  endif
%!  script = fullfile (folder, "child.m");
%!  write_bytes (script, sprintf ("addpath ('%s');\n%s\n",
%!                                fileparts (which ("saveledger")), code));
%!  [status, out] = system (sprintf ("%s env HOME='%s' '%s' --no-gui --norc --no-history --quiet --no-window-system '%s' 2>&1",
%!                                   run_as, folder,
%!                                   fullfile (OCTAVE_HOME, "bin", "octave-cli"),
%!                                   script));
%!  assert (status, 0, out);
%!endfunction

%!testif ; getuid () != 0 || system (["setpriv --reuid=nobody --regid=nogroup --clear-groups test -r '" which("saveledger") "' 2>/dev/null"]) == 0
%! ## A file its user may not write (0444) is refused as fopen refuses it,
%! ## and kept; a write-only file (0200) is appended to only while it is
%! ## empty, since its last byte cannot be read to see whether a line feed
%! ## is needed.
%! d = tempname ();
%! mkdir (d);
%! system (sprintf ("chmod 0777 '%s'", d));
%! unwind_protect
%!   files = {"ro.json", "0444", "keep"
%!            "wo.jsonl", "0200", '{"a":1}'
%!            "wo-empty.jsonl", "0200", ""};
%!   for i = 1:rows (files)
%!     f = fullfile (d, files{i,1});
%!     write_bytes (f, files{i,3});
%!     system (sprintf ("chmod %s '%s'", files{i,2}, f));
%!     if (getuid () == 0)
%!       system (sprintf ("chown nobody:nogroup '%s'", f));
%!     endif
%!   endfor
%!   out = as_other_user (sprintf (["[~, why] = fopen ('%s/ro.json', 'w'); disp (why);\n" ...
%!                                  "disp (saveledger (1, '%s/ro.json'));\n" ...
%!                                  "disp (saveledger ({2}, '%s/wo.jsonl', 'Lines', true, 'Append', true));\n" ...
%!                                  "disp (saveledger ({2}, '%s/wo-empty.jsonl', 'Lines', true, 'Append', true));\n"],
%!                                 d, d, d, d), d);
%!   out = strsplit (out, "\n");
%!   assert (out{1}, "Permission denied");
%!   assert (out{2}, sprintf ("saveledger: unable to open the file '%s/ro.json' for writing (Permission denied).", d));
%!   assert (out{3}, sprintf ("saveledger: unable to write the file '%s/wo.jsonl' (its end cannot be read to see whether it ends in a line feed: Permission denied).", d));
%!   assert (out{4}, "");
%!   expected = {"keep", '{"a":1}', "2.0\n"};
%!   system (sprintf ("chmod 0644 '%s'/*.json*", d));
%!   for i = 1:rows (files)
%!     assert (read_bytes (fullfile (d, files{i,1})), sprintf (expected{i}));
%!   endfor
%!   assert (isempty (glob (fullfile (d, "*.saveledger-*"))));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!test
%! ## A gzip file whose last member was cut (a crash during an append): the
%! ## append says where the last whole member ends, and once the file is
%! ## cut back there, it takes new members again.  A file cut in its first
%! ## member has none.
%! f = [tempname() ".jsonl.gz"];
%! unwind_protect
%!   saveledger ({1}, f, "Lines", true);
%!   whole = read_bytes (f);
%!   saveledger ({2}, f, "Lines", true, "Append", true);
%!   all = read_bytes (f);
%!   write_bytes (f, all(1:end-5));
%!   msg = saveledger ({3}, f, "Lines", true, "Append", true);
%!   at = regexp (msg, "damaged, cut short or has bytes after its end; its last whole member ends at byte offset (\\d+), and cut back to that length the file can be added to\\)\\.$", "tokens", "once");
%!   assert (str2double (at{1}), numel (whole), msg);
%!   assert (read_bytes (f), all(1:end-5));
%!   write_bytes (f, all(1:str2double (at{1})));
%!   assert (saveledger ({3}, f, "Lines", true, "Append", true), "");
%!   assert (loadledger (f, "Lines", true), {1; 3});
%!   write_bytes (f, whole(1:end-3));
%!   assert (saveledger ({3}, f, "Lines", true, "Append", true),
%!           sprintf ("saveledger: unable to write the file '%s' (the gzip data of the file is damaged or cut short in its first member).", f));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
