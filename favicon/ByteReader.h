#pragma once

#include <QByteArray>

#include <cstdint>

// Reads integers from a block of outside data without ever leaving it: a read past the end
// yields zeros for the missing bytes and clears ok(), so decoders need no check per byte.
class ByteReader
{
public:
    enum class Order { LittleEndian, BigEndian };

    explicit ByteReader(QByteArray data, Order order = Order::LittleEndian);

    void setOrder(Order order) { m_order = order; }
    qint64 position() const { return m_position; }
    // Positions past the end are kept; reads there yield zeros.
    void seek(qint64 position) { m_position = position < 0 ? 0 : position; }
    void skip(qint64 count) { seek(m_position + count); }
    qint64 length() const { return m_data.size(); }
    qint64 remaining() const { return m_position < length() ? length() - m_position : 0; }
    bool atEnd() const { return m_position >= length(); }
    // False once any read came up short.
    bool ok() const { return m_ok; }

    quint8 u8();
    quint16 u16();
    quint32 u32();
    qint16 i16() { return static_cast<qint16>(u16()); }
    qint32 i32() { return static_cast<qint32>(u32()); }
    // Up to `count` bytes; fewer at the end of the data.
    QByteArray bytes(qint64 count);

private:
    QByteArray m_data;
    Order m_order;
    qint64 m_position = 0;
    bool m_ok = true;
};
