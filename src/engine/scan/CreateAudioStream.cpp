// The extension-to-decoder table and the stream opener tests may replace.
#include "engine/scan/CreateAudioStream.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct ExtensionRow {
  std::string_view Ext;
  // A pointer to member, so the same table picks the entry from any TAudioOpeners, a test's
  // included.
  AudioCreateFileFn TAudioOpeners::*First;
};

// Checked from the top; ".m4a", ".m4p" and ".m4r" fall through MP4, ALAC and AAC below.
constexpr std::array kRows{
    ExtensionRow{".mp3", &TAudioOpeners::Core},  ExtensionRow{".wav", &TAudioOpeners::Core},
    ExtensionRow{".ogg", &TAudioOpeners::Core},  ExtensionRow{".aiff", &TAudioOpeners::Core},
    ExtensionRow{".aif", &TAudioOpeners::Core},  ExtensionRow{".mp2", &TAudioOpeners::Core},
    ExtensionRow{".mp1", &TAudioOpeners::Core},  ExtensionRow{".mpa", &TAudioOpeners::Core},
    ExtensionRow{".flac", &TAudioOpeners::Flac}, ExtensionRow{".wma", &TAudioOpeners::Wma},
    ExtensionRow{".wv", &TAudioOpeners::Wv},     ExtensionRow{".mpc", &TAudioOpeners::Mpc},
    ExtensionRow{".aac", &TAudioOpeners::Aac},   ExtensionRow{".mp4", &TAudioOpeners::Mp4},
    ExtensionRow{".ac3", &TAudioOpeners::Ac3},   ExtensionRow{".ape", &TAudioOpeners::Ape},
    ExtensionRow{".tta", &TAudioOpeners::Tta},
};
// These share one container and are tried against three decoders in turn.
constexpr std::array<std::string_view, 3> kMp4Family{".m4a", ".m4p", ".m4r"};

// The extension with its dot, lower-cased; empty when the file name part has no dot.
std::string LowerExtension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/a.b/file" has no extension. "song." gives
  // ".", which matches no row.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    // Only ASCII letters are lowered: ".MP3" becomes ".mp3".
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return ext;
}

}  // namespace

const TAudioOpeners& DefaultAudioOpeners() {
  // Built once, on the first call.
  static const TAudioOpeners openers{
      AudioStreamCreateFile,    AudioFlacStreamCreateFile, AudioWmaStreamCreateFile,
      AudioWvStreamCreateFile,  AudioMpcStreamCreateFile,  AudioAacStreamCreateFile,
      AudioMp4StreamCreateFile, AudioAc3StreamCreateFile,  AudioAlacStreamCreateFile,
      AudioApeStreamCreateFile, AudioTtaStreamCreateFile};
  return openers;
}

AudioHandle CreateAudioStream(const std::string& FileName, std::uint32_t Flags) {
  return CreateAudioStream(FileName, Flags, DefaultAudioOpeners());
}

AudioHandle CreateAudioStream(const std::string& FileName, std::uint32_t Flags,
                              const TAudioOpeners& Openers) {
  const std::string ext = LowerExtension(FileName);
  // No extension means no opener is called at all.
  if (ext.empty()) return 0;
  for (const ExtensionRow& row : kRows) {
    // The first matching row decides; its single opener's result is returned, even when it is 0.
    if (row.Ext == ext) return (Openers.*row.First)(FileName, Flags);
  }
  if (std::find(kMp4Family.begin(), kMp4Family.end(), ext) != kMp4Family.end()) {
    // Tried in the order Mp4, Alac, Aac; the first nonzero handle wins, and when all three give 0
    // the result is 0.
    for (auto opener : {Openers.Mp4, Openers.Alac, Openers.Aac}) {
      if (AudioHandle h = opener(FileName, Flags)) return h;
    }
  }
  return 0;
}
