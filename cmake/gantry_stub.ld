/* gantry_stub.ld: the section layout of gantry-stub.exe.

   Derived from the default script of i686-w64-mingw32-ld (ld --verbose),
   cut down to what a program without a C runtime has, with one change: the
   import tables sit at the end of .rdata instead of in a section of their
   own. Every section is padded to the 512-byte file alignment, so each one
   dropped saves up to 511 bytes of the file; .rdata and the imports together
   need fewer padded blocks than apart. The loader makes the import address
   table writable while it binds it, as it does for programs whose linker
   puts it in read-only data by default.

   The headers themselves are moved up against the MZ header after the link
   (cmake/compact_pe_headers.py), where with these five sections they fill
   exactly one 512-byte block instead of two.

   What the file then holds: .text (code, read and execute), .rdata
   (constants and imports, read only), .bss (the zero-initialised globals,
   read and write, no file bytes), .reloc (the base relocations that let
   the image load at any address), .rsrc (the icon; last, for gantry-pack to
   replace). */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    /* Nothing runs global constructors or destructors in this program (its
       entry point is the launcher's own): none may exist. The default
       script's list markers around them are left out. */
    __gantry_ctors_start = .;
    KEEP(*(.ctors)) KEEP(*(.ctors.*)) KEEP(*(.dtors)) KEEP(*(.dtors.*))
    __gantry_ctors_end = .;
  }
  ASSERT(__gantry_ctors_end == __gantry_ctors_start,
         "gantry-stub: global constructors or destructors would never run")

  .rdata BLOCK(__section_alignment__) :
  {
    *(.rdata)
    *(SORT(.rdata$*))
    /* The import tables, in the order and with the terminator of the
       default script's .idata. Without an .idata section the linker takes
       the import directory (from ".idata$2" to ".idata$4") and the import
       address table (from ".idata$5" to ".idata$6") from these four
       symbols; it writes their values into the header as they are, so they
       hold addresses relative to the image base. */
    ".idata$2" = ABSOLUTE(. - __image_base__);
    KEEP(SORT(*)(.idata$2))
    KEEP(SORT(*)(.idata$3))
    LONG(0); LONG(0); LONG(0); LONG(0); LONG(0); /* the null import descriptor */
    ".idata$4" = ABSOLUTE(. - __image_base__);
    KEEP(SORT(*)(.idata$4))
    ".idata$5" = ABSOLUTE(. - __image_base__);
    KEEP(SORT(*)(.idata$5))
    ".idata$6" = ABSOLUTE(. - __image_base__);
    KEEP(SORT(*)(.idata$6))
    KEEP(SORT(*)(.idata$7))
  }

  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(SORT(.bss$*))
    *(COMMON)
  }

  /* Initialised writable data needs a section of its own, 512 bytes of the
     file at least: the stub keeps none (zero-initialised storage costs no
     file bytes), and the post-link step warns when some appears. The rule
     stays so that such data, and its base relocations, are still placed
     correctly (before .reloc). */
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }

  /DISCARD/ :
  {
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }

  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }

  /* The resources come last, in the file and in memory, so that gantry-pack
     can replace them with a section of another size (the setup's manifest,
     version information and icon) by rewriting this section alone, with
     nothing behind it to move (pack/pe_resources.h). */
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP(*(.rsrc))
    KEEP(*(.rsrc$*))
  }
}
