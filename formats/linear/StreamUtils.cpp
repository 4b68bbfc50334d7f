/*
 * Gives TStreamClass stream methods that raise unless overridden. Its file methods open a buffered
 * file, run the stream method on it, then free the buffer and the file together.
 */
#include "formats/linear/StreamUtils.h"

#include <memory>

namespace linear {

namespace {
struct TChainDeleter {
  // Frees the buffered stream and the file below it when the chain leaves scope, an exception
  // included.
  void operator()(TBaseStream* s) const { FreeStreamChain(s); }
};
using TChain = std::unique_ptr<TBaseStream, TChainDeleter>;
}  // namespace

void TStreamClass::SaveToStream(TBaseStream&) { throw Exception(ClassName() + L".SaveToStream not implemented"); }

void TStreamClass::LoadFromStream(TBaseStream&) { throw Exception(ClassName() + L".LoadFromStream not implemented"); }

void TStreamClass::SaveToFile(const std::wstring& fileName) {
  TChain stream(OpenBufferedFile(fileName, true));
  SaveToStream(*stream);
  // Flushed explicitly so that a write error raises, because the buffered stream's destructor
  // would swallow it.
  stream->Flush();
}

void TStreamClass::LoadFromFile(const std::wstring& fileName) {
  TChain stream(OpenBufferedFile(fileName, false));
  LoadFromStream(*stream);
}

}  // namespace linear
