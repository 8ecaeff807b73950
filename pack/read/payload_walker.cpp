// payload_walker.cpp: locating the entries of a setup and checking them.
#include "pack/read/payload_walker.h"

#include <algorithm>
#include <cstdio>

#include "format/entry_layout.h"
#include "pack/common/volume_names.h"
#include "pack/read/raw_stream_end.h"
#include "pack/read/resource_report.h"

namespace pack {

namespace {

// The buffer fits eight digits and the terminating zero, which is the most a 32-bit value needs.
std::string Hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string Num(uint64_t value) { return std::to_string(value); }

// Reads an entry's framing: for ZIP the local header and name, for raw the
// trailer. Problems are recorded on the entry.
Status DescribeEntry(const ArchiveSet &archive, Layout layout, EntryInfo *entry) {
    // Volumes are numbered from 1 in reports, while VolumeIndexOf counts from 0. It is set before
    // the checks below, so that an entry rejected by them still carries a volume.
    entry->volume = static_cast<int>(VolumeIndexOf(archive, entry->position)) + 1;
    // The first test makes the subtraction in the second one valid, as it could otherwise wrap
    // below zero. In an archive of 1000 bytes, an entry at 900 with 200 stored bytes fails because
    // 200 is more than the 100 that remain.
    if (entry->position > archive.total || entry->stored > archive.total - entry->position) {
        entry->problems.push_back("the entry (" + Num(entry->stored) + " bytes at " + Num(entry->position) +
                                  ") runs past the end of the archive (" + Num(archive.total) + " bytes)");
        // A malformed entry is a finding about the file and not a failure of the walk, so the
        // status is still Ok. The data position and size keep their initial values on this path,
        // which Verify relies on to recognise an entry it cannot decode.
        return Ok();
    }
    std::vector<uint8_t> bytes;
    if (layout == Layout::kZip) {
        entry->zip = true;
        if (entry->stored < kZipHeaderBytes) {
            entry->problems.push_back("stored size " + Num(entry->stored) +
                                      " is smaller than a ZIP local header");
            return Ok();
        }
        Status status = ReadLogical(archive, entry->position, kZipHeaderBytes, &bytes);
        if (!status.ok()) return status;
        // The fields are copied out now because the read of the name further down reuses the same
        // buffer.
        uint32_t nameLength = Get16(&bytes[kZipNameLengthOffset]);
        uint32_t extraLength = Get16(&bytes[kZipExtraLengthOffset]);
        entry->zipMethod = Get16(&bytes[kZipMethodOffset]);
        entry->zipCrc = Get32(&bytes[kZipCrcOffset]);
        entry->zipCompressed = Get32(&bytes[kZipCompressedOffset]);
        entry->zipUncompressed = Get32(&bytes[kZipUncompressedOffset]);
        // A wrong signature, method or extra field is recorded without returning. The entry's name
        // and data range are still worked out, so the report shows as much as possible and the
        // decoder can still be tried on it.
        if (Get32(&bytes[0]) != kZipSignature)
            entry->problems.push_back("no ZIP local header signature at " + Num(entry->position));
        if (entry->zipMethod != kZipMethodDeflate)
            entry->problems.push_back("compression method " + Num(entry->zipMethod) + ", not Deflate (8)");
        if (extraLength != 0)
            entry->problems.push_back("an extra field of " + Num(extraLength) +
                                      " bytes (the engine takes the data to follow the name)");
        // The name length comes from the file and can be up to 65535, so it is checked against the
        // stored size before the name is read. This also keeps the subtraction that gives dataSize
        // from wrapping.
        if (entry->stored < kZipHeaderBytes + nameLength) {
            entry->problems.push_back("stored size " + Num(entry->stored) +
                                      " ends inside the ZIP header's name");
            return Ok();
        }
        status = ReadLogical(archive, entry->position + kZipHeaderBytes, nameLength, &bytes);
        if (!status.ok()) return status;
        entry->zipName.assign(bytes.begin(), bytes.end());
        // The data is taken to begin straight after the name. With the 30-byte local header, a
        // 10-byte name and 100 stored bytes, it begins 40 bytes into the entry and is 60 bytes
        // long.
        entry->dataPosition = entry->position + kZipHeaderBytes + nameLength;
        entry->dataSize = entry->stored - kZipHeaderBytes - nameLength;
        // Only a note, because the data range is derived from the stored size and the header's
        // figure is not used to find it.
        if (entry->zipCompressed != entry->dataSize)
            entry->notes.push_back("the ZIP header's compressed size is " + Num(entry->zipCompressed) +
                                   ", the data " + Num(entry->dataSize) + " bytes");
    } else {
        if (entry->stored < kRawTrailerBytes) {
            entry->problems.push_back("stored size " + Num(entry->stored) +
                                      " is smaller than the CRC-32 trailer");
            return Ok();
        }
        // A raw entry has no header, so the Deflate data begins at the entry itself and the CRC-32
        // trailer fills the end of the stored bytes. The size check above keeps this subtraction
        // from wrapping.
        entry->dataPosition = entry->position;
        entry->dataSize = entry->stored - kRawTrailerBytes;
        Status status = ReadLogical(archive, entry->position + entry->dataSize, kRawTrailerBytes, &bytes);
        if (!status.ok()) return status;
        entry->hasTrailerCrc = true;
        entry->trailerCrc = Get32(bytes.data());
    }
    return Ok();
}

// The entries behind `cursor` that nothing lists: back to back until the end.
Status WalkFurtherEntries(PayloadView *view, uint64_t cursor) {
    // This is a reference and not a copy, so the loops see the archive's total as it stands after
    // signature padding and unlisted volumes were removed. Adding to view->entries does not
    // disturb it.
    const ArchiveSet &archive = view->archive;
    if (view->layout == Layout::kZip) {
        while (cursor < archive.total) {
            // Fewer bytes than a local header cannot be examined as one, so the remainder is
            // reported and the walk ends. The same happens below when the signature is missing,
            // because without a valid header there is no length that leads to the next entry.
            if (archive.total - cursor < kZipHeaderBytes) {
                view->problems.push_back(Num(archive.total - cursor) + " bytes at " + Num(cursor) +
                                         " after the last entry are too short to be an entry");
                return Ok();
            }
            std::vector<uint8_t> bytes;
            Status status = ReadLogical(archive, cursor, kZipHeaderBytes, &bytes);
            if (!status.ok()) return status;
            if (Get32(bytes.data()) != kZipSignature) {
                view->problems.push_back(Num(archive.total - cursor) + " bytes at " + Num(cursor) +
                                         " after the last entry do not begin with a ZIP local header");
                return Ok();
            }
            // The sum is made in 64 bits: the compressed size alone can fill 32 bits, and a
            // wrapped sum would pass the bounds check below. The extra field is counted so that
            // the cursor lands on the next entry, even though DescribeEntry reports such a field
            // as a problem.
            uint64_t stored = uint64_t{kZipHeaderBytes} + Get16(&bytes[kZipNameLengthOffset]) +
                              Get16(&bytes[kZipExtraLengthOffset]) + Get32(&bytes[kZipCompressedOffset]);
            if (stored > archive.total - cursor) {
                view->problems.push_back("the ZIP entry at " + Num(cursor) +
                                         " runs past the end of the archive");
                return Ok();
            }
            EntryInfo entry;
            entry.role = EntryRole::kExtra;
            entry.position = cursor;
            entry.stored = static_cast<uint32_t>(stored);
            status = DescribeEntry(archive, view->layout, &entry);
            if (!status.ok()) return status;
            view->entries.push_back(entry);
            // Each step covers at least a whole local header, so the cursor always moves forward
            // and the loop ends.
            cursor += stored;
        }
        return Ok();
    }

    // Raw entries carry no length: decode to find where each stream ends.
    while (cursor < archive.total) {
        StreamScan scan;
        // Finding the end means inflating the whole stream, so listing raw extra entries costs a
        // full decode even when verification was not asked for. The scan stops at
        // kMaxScannedDecoded, which bounds the work a small but highly compressed stream can
        // cause.
        Status status = ScanRawStream(archive, cursor, &scan);
        if (!status.ok()) return status;
        // Built before the result is examined because two of the messages below share it. It names
        // all bytes from the cursor to the end, since nothing after an unreadable entry can be
        // located.
        const std::string rest = Num(archive.total - cursor) + " bytes at " + Num(cursor);
        if (scan.end == StreamEnd::kNotDeflate || scan.end == StreamEnd::kTruncated) {
            view->problems.push_back(rest + " after the last entry do not form a raw entry");
            return Ok();
        }
        if (scan.end == StreamEnd::kTooLarge) {
            view->problems.push_back(rest + " after the last entry do not form a raw entry (over " +
                                     Num(kMaxScannedDecoded) + " bytes decoded)");
            return Ok();
        }
        // EntryInfo keeps the stored size in 32 bits, so a longer entry is refused here. This
        // check is what makes the narrowing cast below exact.
        if (scan.used + kRawTrailerBytes > UINT32_MAX) {
            view->problems.push_back("the raw entry at " + Num(cursor) + " is longer than an entry can be");
            return Ok();
        }
        // The stream itself ended properly, but the archive must also hold the whole trailer
        // behind it. Without this check the cursor would pass the end of the archive.
        if (scan.used + kRawTrailerBytes > archive.total - cursor) {
            view->problems.push_back("the raw entry at " + Num(cursor) + " has no complete CRC-32 trailer");
            return Ok();
        }
        EntryInfo entry;
        entry.role = EntryRole::kExtra;
        entry.position = cursor;
        entry.stored = static_cast<uint32_t>(scan.used + kRawTrailerBytes);
        status = DescribeEntry(archive, view->layout, &entry);
        if (!status.ok()) return status;
        view->entries.push_back(entry);
        cursor += entry.stored;
    }
    return Ok();
}

// Each volume boundary must lie at the start of an installed file or strictly
// inside the Deflate data of an entry that the installer library reads: the launcher reads the header, the first
// entry and the library entry with no VolumeHook, and ExtractEntry reads ZIP
// headers and raw trailers directly from the current file.
void CheckBoundaries(PayloadView *view) {
    const ArchiveSet &archive = view->archive;
    // Starts at the second volume, because the first begins at the archive's own start and so
    // cannot cut through anything.
    for (size_t k = 1; k < archive.volumes.size(); ++k) {
        uint64_t boundary = archive.volumes[k].start;
        std::string where = archive.volumes[k].path + " begins at " + Num(boundary);
        // The stub and the header belong to no entry, so they need a test of their own. The
        // problem goes to the payload as a whole, as there is no entry to attach it to.
        if (boundary < uint64_t{view->payloadBase} + view->headerLength) {
            view->problems.push_back(where + ", inside the stub or the payload header");
            continue;
        }
        // An entry covers its first byte but not the one after its last. For an entry at 1000 with
        // 500 stored bytes, a boundary at 1000 or 1499 is inside and one at 1500 belongs to
        // whatever follows.
        EntryInfo *holder = nullptr;
        for (EntryInfo &entry : view->entries)
            if (entry.position <= boundary && boundary < entry.position + entry.stored) holder = &entry;
        if (!holder) continue; // between or behind the entries: reported as unlisted bytes
        // The standard installer finds each installed file through its VolumeHook
        // before reading a byte of it, so a file may begin a volume.
        if (holder->role == EntryRole::kInstalled && boundary == holder->position) continue;
        // The position within the entry does not matter for these two roles: any boundary that
        // falls on them is a problem, even at their first byte. That is why this test comes before
        // the ones that look at the data range.
        if (holder->role == EntryRole::kFirst || holder->role == EntryRole::kLibrary) {
            holder->problems.push_back(where + ": the launcher reads this entry from the setup file alone");
        } else if (boundary <= holder->dataPosition) {
            // The problem is put on the entry and not on the payload, so the report shows it
            // beneath that entry's row. A raw entry has no header, so only its first data byte can
            // be hit here.
            holder->problems.push_back(
                where + (holder->zip ? ", inside the ZIP local header or at the first data byte"
                                     : ", at the first data byte"));
        } else if (boundary >= holder->dataPosition + holder->dataSize) {
            holder->problems.push_back(where + ", inside the CRC-32 trailer or at the last data byte");
        }
    }
}

// The manifest's own checks against the header and the volume files.
void CheckManifest(PayloadView *view) {
    const Manifest &manifest = view->manifest;
    // The manifest repeats values that the header already settles. The walk goes on with the
    // header's values, and a difference is reported without replacing them.
    if (manifest.headerLength != view->headerLength)
        view->problems.push_back("the manifest says header-length " + Num(manifest.headerLength) +
                                 ", the header is " + Num(view->headerLength) + " bytes");
    if (manifest.zipLayout != (view->layout == Layout::kZip))
        view->problems.push_back(std::string("the manifest says layout ") +
                                 (manifest.zipLayout ? "zip" : "raw") + ", the header's flags say " +
                                 (view->layout == Layout::kZip ? "zip" : "raw"));
    ArchiveSet &archive = view->archive;
    // The manifest lists volumes from the second one on, so the setup file itself adds one. With
    // two listed volumes and four files found, the fourth is noted and dropped.
    size_t listed = manifest.volumes.size() + 1;
    if (archive.volumes.size() > listed) {
        for (size_t k = listed; k < archive.volumes.size(); ++k)
            view->notes.push_back(archive.volumes[k].path + " is not in the manifest and is ignored");
        archive.volumes.resize(listed);
        // The total must shrink along with the list, since the bounds checks and the search for
        // further entries run up to it. Otherwise the bytes of an ignored file would be reported
        // as unlisted data.
        archive.total = archive.volumes.back().start + archive.volumes.back().size;
    }
    for (const ManifestVolume &volume : manifest.volumes) {
        // The manifest counts volume starts from the first installed file, whereas the archive
        // counts them from the start of the setup. With a files base of 9516, a manifest start of
        // 20000 must match an archive start of 29516.
        uint64_t expected = view->filesBase + volume.start;
        // Tested before the archive's list is indexed with this number. A missing volume is
        // reported with the path where it was looked for, and the remaining volumes are still
        // checked.
        if (volume.number > archive.volumes.size()) {
            view->problems.push_back("volume " + Num(volume.number) + " (" +
                                     VolumePath(view->path, static_cast<int>(volume.number)) +
                                     ") is missing");
            continue;
        }
        uint64_t actual = archive.volumes[volume.number - 1].start;
        if (actual != expected)
            view->problems.push_back("the manifest puts volume " + Num(volume.number) + " at " +
                                     Num(expected) + ", but the files before it end at " + Num(actual));
    }
}

void Verify(const ArchiveSet &archive, Layout layout, EntryInfo *entry) {
    // An entry with problems is skipped only if it also has no data range, which is how
    // DescribeEntry leaves one it could not lay out. One with a lesser problem, such as a badly
    // placed volume boundary, is still decoded so that its data gets checked too.
    if (!entry->problems.empty() && entry->dataSize == 0) return;
    entry->verified = true;
    // Returning true tells the decoder to carry on. The bytes are not kept, because only the
    // outcome's size and CRC are needed.
    ByteSink discard = [](const uint8_t *, size_t) { return true; };
    entry->outcome = ExtractFromArchive(archive, entry->position, entry->stored, layout, discard);
    // The comparison with the manifest makes sense only after a complete decode. When decoding
    // failed, its own message already explains why, and mismatched sizes would only repeat it.
    if (!entry->outcome.ok() || !entry->hasExpected) return;
    if (entry->outcome.decodedSize != entry->expectedSize)
        entry->problems.push_back("decodes to " + Num(entry->outcome.decodedSize) +
                                  " bytes, the manifest says " + Num(entry->expectedSize));
    if (entry->outcome.decodedCrc != entry->expectedCrc)
        entry->problems.push_back("CRC-32 " + Hex(entry->outcome.decodedCrc) + ", the manifest says " +
                                  Hex(entry->expectedCrc));
}

// The size in the ZIP header can be judged only after a successful decode. A difference is a note
// and not a problem, as the walker compares the decoded size with slot 0 or the manifest, never
// with this field.
void NoteZipSizes(EntryInfo *entry) {
    if (entry->zip && entry->verified && entry->outcome.ok() &&
        entry->zipUncompressed != entry->outcome.decodedSize)
        entry->notes.push_back("the ZIP header's uncompressed size is " + Num(entry->zipUncompressed) +
                               ", the data decodes to " + Num(entry->outcome.decodedSize));
}

} // namespace

const char *RoleName(EntryRole role) {
    switch (role) {
    case EntryRole::kFirst: return "first";
    case EntryRole::kLibrary: return "library";
    case EntryRole::kInstalled: return "file";
    case EntryRole::kExtra: return "entry";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that a
    // compiler can warn when a new role is added without a name.
    return "entry";
}

// A status other than Ok means the walk could not be carried out, for instance because a read
// failed. Faults in the setup itself are recorded in the view and returned as Ok, so a caller must
// also ask PayloadOk. The view is reset first, so one object can be used again. The order below
// matters: later steps depend on the signature and volume trimming done by earlier ones.
Status WalkPayload(const std::string &setupPath, const WalkOptions &options, PayloadView *view) {
    *view = PayloadView();
    view->path = setupPath;
    Status status = OpenArchiveSet(setupPath, &view->archive);
    if (!status.ok()) return status;
    // Taken now, because handling the signature may shorten volume 1 in the archive. The checks
    // below on the payload base and the header need the file's full length on disk.
    const uint64_t setupSize = view->archive.volumes[0].size;

    if (options.hasOffset) {
        view->payloadBase = options.offset;
        view->baseFromRecord = false;
    } else {
        status = LocatePayload(setupPath, &view->payloadBase);
        // This one code means the setup has no usable payload record. That is a finding to report,
        // so it becomes a problem with an Ok status, while other failures go back to the caller.
        if (status.code == kExitVerifyFailed) {
            view->problems.push_back(status.message);
            return Ok();
        }
        if (!status.ok()) return status;
    }
    // This also guards the subtraction that limits the header read, which would wrap for a base
    // behind the end. A base exactly at the end passes and then fails as a header of which 0 bytes
    // are there.
    if (view->payloadBase > setupSize) {
        view->problems.push_back("the payload base " + Num(view->payloadBase) +
                                 " lies beyond the setup file's end");
        return Ok();
    }
    status = ReadSetupResources(setupPath, view->payloadBase, &view->resources, &view->resourcesRead);
    if (!status.ok()) return status;

    // The header, which the launcher reads from the setup file alone.
    std::vector<uint8_t> bytes;
    // Reads as much as the longest possible header, or what is left of the file if that is less.
    // The real length depends on the library name and is known only after parsing.
    uint64_t available = std::min<uint64_t>(kMaxHeaderLength, setupSize - view->payloadBase);
    status = ReadLogical(view->archive, view->payloadBase, available, &bytes);
    if (!status.ok()) return status;
    if (!ParseHeader(bytes.data(), bytes.size(), &view->header, &view->headerLength)) {
        view->problems.push_back("the setup file ends inside the payload header (" + Num(bytes.size()) +
                                 " of " + Num(view->headerLength) + " bytes)");
        return Ok();
    }
    view->headerRead = true;
    const HeaderFields &header = view->header;
    // The layout is taken from the flags once and then applies to every entry. It must be set
    // before the first call of DescribeEntry.
    view->layout = (header.headerFlags & GANTRY_FLAG_ZIP) ? Layout::kZip : Layout::kRaw;
    if (header.namesLibrary && !header.nameTerminated)
        view->problems.push_back("the installed library's name does not end with a zero byte");
    if (header.namesLibrary && header.libraryName.empty())
        view->problems.push_back("the header names an installed library with an empty path");
    uint32_t archiveSize = header.sizeTable[GANTRY_SIZE_ARCHIVE];
    // A signed setup: from here on volume 1 ends where the build ended.
    status = ReadSignature(&view->archive, archiveSize, &view->signature);
    if (!status.ok()) return status;
    // Copied into the payload's own list because PayloadOk and the problem count look there and
    // not into the signature.
    view->problems.insert(view->problems.end(), view->signature.problems.begin(),
                          view->signature.problems.end());
    // A slot of 0 turns the check off. A signed setup is longer than it was built, so the plain
    // comparison is left out for it.
    if (archiveSize != 0 && archiveSize != setupSize && !view->signature.present)
        view->problems.push_back("size slot 13 expects a setup file of " + Num(archiveSize) +
                                 " bytes, it has " + Num(setupSize) + ": the launcher would refuse to run");

    // The first entry, decoded in full: it may be the manifest.
    EntryInfo first;
    first.role = EntryRole::kFirst;
    first.position = uint64_t{view->payloadBase} + view->headerLength;
    first.stored = header.sizeTable[GANTRY_SIZE_FIRST_STORED];
    status = DescribeEntry(view->archive, view->layout, &first);
    if (!status.ok()) return status;
    uint32_t firstSize = header.sizeTable[GANTRY_SIZE_FIRST_DECODED];
    // Set by the sink below through a reference, to tell a decode stopped for exceeding slot 0
    // from any other failure.
    bool overflow = false;
    uint64_t firstDecoded = 0;
    // Only a first entry's beginning is kept, up to what a manifest may be;
    // the rest is decoded, counted and discarded, whatever slot 0 claims.
    ByteSink keep = [view, firstSize, &overflow, &firstDecoded](const uint8_t *data, size_t size) {
        // firstDecoded never exceeds firstSize, so the subtraction cannot wrap. With 100 bytes
        // announced and 80 received, a block of 30 exceeds the remaining 20 and is refused, which
        // stops the decoding.
        if (size > firstSize - firstDecoded) {
            overflow = true;
            return false;
        }
        firstDecoded += size;
        // firstData never grows beyond kMaxManifestBytes. Once it is full the room is 0 and
        // nothing more is inserted, but counting goes on, so the size check against slot 0 still
        // covers the whole entry.
        size_t room = kMaxManifestBytes - view->firstData.size();
        view->firstData.insert(view->firstData.end(), data, data + std::min(size, room));
        return true;
    };
    // Happens whatever options.verify says, because the manifest, and with it the list of
    // installed files, can only come from decoding this entry.
    if (first.problems.empty()) {
        first.verified = true;
        first.outcome = ExtractFromArchive(view->archive, first.position, first.stored, view->layout, keep);
        if (overflow) {
            first.outcome.message = "decodes to more than the " + Num(firstSize) +
                                    " bytes of size slot 0 (the launcher's buffer)";
        } else if (first.outcome.ok() && first.outcome.decodedSize != firstSize) {
            first.problems.push_back("decodes to " + Num(first.outcome.decodedSize) +
                                     " bytes, size slot 0 says " + Num(firstSize));
        }
    }
    uint64_t cursor = first.position + first.stored;
    // The view receives a copy, so later changes to `first` would not reach the report. Below, the
    // entry's state is therefore read from entries[0].
    view->entries.push_back(first);

    if (!header.namesLibrary) {
        EntryInfo library;
        library.role = EntryRole::kLibrary;
        library.position = cursor;
        library.stored = header.sizeTable[GANTRY_SIZE_LIBRARY_STORED];
        if (library.stored == 0) {
            view->problems.push_back("the header names no installed library and size slot 2 is 0: "
                                     "there is no library to load");
        } else {
            status = DescribeEntry(view->archive, view->layout, &library);
            if (!status.ok()) return status;
            // The cursor moves only when a library entry is really present. If the header names an
            // installed library, whatever follows the first entry is treated as files or further
            // entries.
            cursor += library.stored;
            view->entries.push_back(library);
        }
    } else if (header.sizeTable[GANTRY_SIZE_LIBRARY_STORED] != 0) {
        view->notes.push_back("size slot 2 is " + Num(header.sizeTable[GANTRY_SIZE_LIBRARY_STORED]) +
                              " but the header names an installed library; no library entry is read");
    }

    const bool firstOk = view->entries[0].ok();
    // Looks only at the kept beginning of the data. An entry too large to be a manifest can
    // therefore still resemble one, which the next test deals with.
    const bool manifestLike = LooksLikeManifest(view->firstData.data(), view->firstData.size());
    if (firstOk && manifestLike && first.outcome.decodedSize > kMaxManifestBytes) {
        view->problems.push_back("the first entry looks like an install manifest but decodes to " +
                                 Num(first.outcome.decodedSize) + " bytes, more than the " +
                                 Num(kMaxManifestBytes) + " a manifest may have; it is not read");
    } else if (firstOk && manifestLike) {
        std::string text(view->firstData.begin(), view->firstData.end()), error;
        // A manifest that cannot be parsed leaves hasManifest false. The walk then continues as if
        // there were none, and the entries behind the cursor are still looked for as unlisted
        // ones.
        if (!ReadManifestText(text, &view->manifest, &error)) {
            view->problems.push_back(error);
        } else {
            view->hasManifest = true;
            // The offsets in the manifest count from here. With a base of 4096, a header of 120
            // bytes, a first entry of 300 and a library of 5000, a file at offset 0 begins at
            // 9516.
            view->filesBase = uint64_t{view->payloadBase} + view->headerLength +
                              header.sizeTable[GANTRY_SIZE_FIRST_STORED] +
                              header.sizeTable[GANTRY_SIZE_LIBRARY_STORED];
            if (!view->manifest.volumes.empty()) {
                // The first listed volume is the second file, so its start is also where volume 1
                // must end. Padding added by signing has to go before CheckManifest runs, or each
                // later volume would seem to start too late.
                status = TrimSignaturePadding(
                    &view->archive, view->filesBase + view->manifest.volumes[0].start, &view->signature);
                if (!status.ok()) return status;
            }
            // Must run before the files are described: it may drop unlisted volumes and lower the
            // archive's total, which DescribeEntry uses as its limit.
            CheckManifest(view);
            for (const ManifestFile &file : view->manifest.files) {
                EntryInfo entry;
                entry.role = EntryRole::kInstalled;
                entry.position = view->filesBase + file.offset;
                entry.stored = file.stored;
                entry.destination = file.path;
                entry.hasExpected = true;
                entry.expectedSize = file.size;
                entry.expectedCrc = file.crc;
                status = DescribeEntry(view->archive, view->layout, &entry);
                if (!status.ok()) return status;
                // The manifest need not list files in the order of their offsets, so the furthest
                // end is kept and not the last one. With files ending at 900 and then 700, the
                // cursor stays at 900.
                cursor = std::max(cursor, entry.position + entry.stored);
                view->entries.push_back(entry);
            }
        }
    }
    if (firstOk) {
        // With a single volume there is no later start that tells where volume 1 ends, so the end
        // of the last known entry is used. Padding left in place would be taken for unlisted bytes
        // by the search that follows.
        if (view->archive.volumes.size() == 1) {
            status = TrimSignaturePadding(&view->archive, cursor, &view->signature);
            if (!status.ok()) return status;
        }
        status = WalkFurtherEntries(view, cursor);
        if (!status.ok()) return status;
    } else {
        view->notes.push_back("entries after the first are not looked for: the first entry did not decode");
    }

    // Numbered only now that the list is complete. The order is the first entry, the library if
    // present, the manifest's files as listed, then the unlisted entries.
    for (size_t i = 0; i < view->entries.size(); ++i) view->entries[i].number = static_cast<int>(i) + 1;
    // Needs the complete list, since it looks up which entry holds each boundary, and it needs the
    // data ranges that DescribeEntry filled in.
    CheckBoundaries(view);
    for (EntryInfo &entry : view->entries) {
        // The first entry is left out because it was either decoded above or rejected for its
        // framing. Without options.verify the other entries stay undecoded, and their verified
        // flag remains false.
        if (options.verify && !entry.verified && entry.role != EntryRole::kFirst)
            Verify(view->archive, view->layout, &entry);
        NoteZipSizes(&entry);
    }
    return Ok();
}

// A view without a header is never ok, even if no problem was recorded, so an empty view does not
// pass. Notes on the payload are not consulted, so remarks such as an ignored volume do not make
// it fail.
bool PayloadOk(const PayloadView &view) {
    if (!view.problems.empty() || !view.headerRead) return false;
    for (const EntryInfo &entry : view.entries)
        if (!entry.ok()) return false;
    return true;
}

} // namespace pack
