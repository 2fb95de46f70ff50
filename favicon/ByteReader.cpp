/*
 * Builds every integer from single-byte reads, so the end-of-data check in u8() covers the wider
 * reads too.
 */
#include "favicon/ByteReader.h"

ByteReader::ByteReader(QByteArray data, Order order)
    : m_data(std::move(data))
    , m_order(order)
{
}

quint8 ByteReader::u8()
{
    if (m_position >= length()) {
        m_ok = false;
        // The position advances even past the end, so a short u32() still moves by four.
        ++m_position;
        return 0;
    }
    return static_cast<quint8>(m_data.at(m_position++));
}

quint16 ByteReader::u16()
{
    // Separate statements fix the read order. Bytes 34 12 give 0x1234 in little-endian order.
    const quint16 a = u8();
    const quint16 b = u8();
    return m_order == Order::LittleEndian ? quint16(a | (b << 8)) : quint16((a << 8) | b);
}

quint32 ByteReader::u32()
{
    const quint32 a = u16();
    const quint32 b = u16();
    return m_order == Order::LittleEndian ? (a | (b << 16)) : ((a << 16) | b);
}

QByteArray ByteReader::bytes(qint64 count)
{
    if (count <= 0)
        return {};
    const qint64 available = remaining();
    const qint64 taken = count < available ? count : available;
    QByteArray result = taken > 0 ? m_data.mid(m_position, taken) : QByteArray();
    if (taken < count)
        m_ok = false;
    // Unlike u8(), this stops at the end of the data.
    m_position += taken;
    return result;
}
