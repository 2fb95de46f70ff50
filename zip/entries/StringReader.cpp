/*
 * Places a stream over the given bytes in `bs`, so the inherited Open has no file to open.
 */
#include "zip/entries/StringReader.h"

#include "zip/archive/BinaryStream.h"

StringReader::StringReader(const QByteArray &data)
{
    bs = BinaryStream::OverBytes(data);
}
