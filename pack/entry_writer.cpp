// entry_writer.cpp: Deflate data from libdeflate or as stored blocks, and the
// two entry layouts around it.
#include "pack/entry_writer.h"

#include <libdeflate.h>

#include "pack/payload_format.h"

namespace pack {

uint64_t StoredDeflateSize(uint64_t size) {
    uint64_t blocks = size == 0 ? 1 : (size + kStoredBlockMax - 1) / kStoredBlockMax;
    return size + blocks * kStoredBlockOverhead;
}

void AppendStoredDeflate(const uint8_t *data, size_t size, std::vector<uint8_t> *out) {
    out->reserve(out->size() + StoredDeflateSize(size));
    size_t at = 0;
    do {
        size_t length = size - at < kStoredBlockMax ? size - at : kStoredBlockMax;
        bool final = at + length == size;
        out->push_back(final ? 1 : 0); // BFINAL in bit 0, BTYPE 00, then padding
        Put16(out, static_cast<uint16_t>(length));
        Put16(out, static_cast<uint16_t>(~length));
        out->insert(out->end(), data + at, data + at + length);
        at += length;
    } while (at < size);
}

void CompressDeflate(const uint8_t *data, size_t size, int level, std::vector<uint8_t> *out,
                     bool *stored) {
    out->clear();
    uint64_t storedSize = StoredDeflateSize(size);
    // Room for one byte less than the stored form: libdeflate returns 0 when
    // its output would not be smaller, and the stored form is taken.
    size_t room = static_cast<size_t>(storedSize - 1);
    std::vector<uint8_t> compressed(room);
    size_t produced = 0;
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (compressor) {
        produced = libdeflate_deflate_compress(compressor, data, size, compressed.data(), room);
        libdeflate_free_compressor(compressor);
    }
    if (produced == 0) {
        *stored = true;
        AppendStoredDeflate(data, size, out);
        return;
    }
    *stored = false;
    compressed.resize(produced);
    out->swap(compressed);
}

Status EncodeEntry(Layout layout, const std::string &zipName, const uint8_t *data, size_t size,
                   int level, const std::string &what, EncodedEntry *entry) {
    *entry = EncodedEntry();
    if (size > kMaxEntrySize)
        return Fail(kExitIo, what + ": " + std::to_string(size) +
                                 " bytes, too large for an entry (sizes are 32-bit)");
    if (layout == Layout::kZip && zipName.size() > kZipMaxNameLength)
        return Fail(kExitIo, what + ": its name is too long for a ZIP local header");

    std::vector<uint8_t> deflated;
    CompressDeflate(data, size, level, &deflated, &entry->stored);
    uint64_t overhead = layout == Layout::kZip ? kZipHeaderBytes + zipName.size() : kRawTrailerBytes;
    if (deflated.size() + overhead > kMaxEntrySize)
        return Fail(kExitIo, what + ": its entry would be larger than 4 GB - 1 bytes");

    entry->decodedSize = static_cast<uint32_t>(size);
    entry->crc = static_cast<uint32_t>(libdeflate_crc32(0, data, size));
    entry->dataSize = static_cast<uint32_t>(deflated.size());
    std::vector<uint8_t> &bytes = entry->bytes;
    bytes.reserve(deflated.size() + overhead);
    if (layout == Layout::kZip) {
        Put32(&bytes, kZipSignature);
        Put16(&bytes, kZipVersionNeeded);
        Put16(&bytes, 0); // general purpose flags: none, so no data descriptor
        Put16(&bytes, kZipMethodDeflate);
        Put16(&bytes, kZipDosTime);
        Put16(&bytes, kZipDosDate);
        Put32(&bytes, entry->crc);
        Put32(&bytes, entry->dataSize);
        Put32(&bytes, entry->decodedSize);
        Put16(&bytes, static_cast<uint16_t>(zipName.size()));
        Put16(&bytes, 0); // extra field length: the data follows the name
        bytes.insert(bytes.end(), zipName.begin(), zipName.end());
        entry->dataOffset = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), deflated.begin(), deflated.end());
    } else {
        entry->dataOffset = 0;
        bytes = std::move(deflated);
        Put32(&bytes, entry->crc);
    }
    return Ok();
}

} // namespace pack
