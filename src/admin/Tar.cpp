/*
 * Builds the archive in memory, member by member: a header block of 512 bytes, the data, and zeros
 * up to the next full block. All members get the same time, mode 0644 and owner 0. A bad name
 * throws, so no partial archive is returned.
 */
#include "admin/Tar.h"

#include "errors/LtError.h"

#include <cstring>

namespace {

constexpr int Block = 512;

// Width 8 and value 0644 give "0000644" and a NUL. A field of width 12 holds eleven octal digits,
// enough for sizes below 8 GiB.
void putOctal(char* field, int width, quint64 value)
{
    // width includes the terminating NUL
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), size_t(width - 1));
    field[width - 1] = '\0';
}

} // namespace

QByteArray tarArchive(const QList<TarMember>& members, const QDateTime& modified)
{
    QByteArray out;
    for (const TarMember& m : members) {
        // Characters outside Latin-1 are lost in the conversion, so comparing with the text
        // converted back finds them.
        const QByteArray name = m.name.toLatin1();
        if (name.isEmpty() || name.size() > 100 || name.contains('/') ||
            m.name != QString::fromLatin1(name))
            throw LtError(QStringLiteral("Ungültiger Dateiname im Archiv: %1").arg(m.name));
        char header[Block];
        std::memset(header, 0, Block);
        std::memcpy(header, name.constData(), size_t(name.size()));
        putOctal(header + 100, 8, 0644);                                  // mode
        putOctal(header + 108, 8, 0);                                     // uid
        putOctal(header + 116, 8, 0);                                     // gid
        putOctal(header + 124, 12, quint64(m.data.size()));               // size
        putOctal(header + 136, 12, quint64(modified.toSecsSinceEpoch())); // mtime
        header[156] = '0';                                                // regular file
        std::memcpy(header + 257, "ustar", 6);                            // magic with NUL
        std::memcpy(header + 263, "00", 2);                               // version
        // The sum is taken over the whole header with its own field as blanks, so all other fields
        // must be filled in before.
        std::memset(header + 148, ' ', 8); // checksum counts as blanks
        unsigned int sum = 0;
        for (int i = 0; i < Block; ++i)
            sum += static_cast<unsigned char>(header[i]);
        // Six digits and a NUL; the eighth byte is a blank.
        putOctal(header + 148, 7, sum);
        header[155] = ' ';
        out.append(header, Block);
        out.append(m.data);
        // 700 bytes need 512 - 188 = 324 zeros. The outer remainder turns 512 into 0 when the data
        // already ends on a block boundary.
        const qsizetype pad = (Block - m.data.size() % Block) % Block;
        out.append(QByteArray(pad, '\0'));
    }
    // Two blocks of zeros mark the end of a tar archive.
    out.append(QByteArray(2 * Block, '\0'));
    return out;
}
