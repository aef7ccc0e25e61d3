#include "media/disc_layout.h"

#include <utility>

namespace {

// Far beyond any disc: positions past it are no sector's.
constexpr uint64_t MaxByte = uint64_t(1) << 48;

}  // namespace

bool operator==(const TTrackFormat& A, const TTrackFormat& B) {
  return A.Kind == B.Kind && A.SectorSize == B.SectorSize && A.DataOffset == B.DataOffset &&
         A.Subchannel == B.Subchannel;
}

bool IsDataTrack(const TTrackFormat& Format) {
  return Format.Kind == TTrackKind::Mode1 || Format.Kind == TTrackKind::Mode2Form1;
}

bool operator==(const TTrackExtent& A, const TTrackExtent& B) {
  return A.File == B.File && A.Offset == B.Offset && A.Sectors == B.Sectors;
}

uint64_t TLayoutTrack::Length() const {
  uint64_t Sectors = 0;
  for (const TTrackExtent& Extent : Extents) {
    if (Extent.Sectors == ToFileEnd) return ToFileEnd;
    Sectors += Extent.Sectors;
  }
  return Sectors > PregapHeld ? Sectors - PregapHeld : 0;
}

bool operator==(const TLayoutTrack& A, const TLayoutTrack& B) {
  return A.Number == B.Number && A.Format == B.Format && A.FormatUncertain == B.FormatUncertain &&
         A.Address == B.Address && A.PregapHeld == B.PregapHeld && A.Extents == B.Extents;
}

TLayoutTrack TrackInFile(size_t File, const TTrackFormat& Format, uint64_t Offset,
                         uint64_t Sectors) {
  TLayoutTrack Track;
  Track.Format = Format;
  Track.Extents = {{File, Offset, Sectors}};
  return Track;
}

bool operator==(const TLayoutSession& A, const TLayoutSession& B) {
  return A.Number == B.Number && A.Tracks == B.Tracks;
}

bool operator==(const TLayoutFile& A, const TLayoutFile& B) {
  return A.Name == B.Name && A.Itself == B.Itself;
}

bool operator==(const TDiscLayout& A, const TDiscLayout& B) {
  return A.Files == B.Files && A.Sessions == B.Sessions;
}

size_t FileIndex(TDiscLayout* Layout, const std::string& Name) {
  for (size_t I = 0; I < Layout->Files.size(); ++I)
    if (Layout->Files[I].Name == Name) return I;
  Layout->Files.push_back({Name, false});
  return Layout->Files.size() - 1;
}

bool HasDataTrack(const TDiscLayout& Layout) {
  for (const TLayoutSession& Session : Layout.Sessions)
    for (const TLayoutTrack& Track : Session.Tracks)
      if (IsDataTrack(Track.Format)) return true;
  return false;
}

bool TakeIfDataTrack(TDiscLayout Made, std::string_view Called, TDiscLayout* Layout,
                     std::string* Error) {
  if (!HasDataTrack(Made)) {
    *Error = std::string(Called) + " has no data track";
    return false;
  }
  *Layout = std::move(Made);
  return true;
}

std::string WithExtension(std::string_view Name, std::string_view Extension) {
  const size_t Dot = Name.rfind('.');
  return std::string(Name.substr(0, Dot == 0 ? Name.size() : Dot)) + std::string(Extension);
}

std::vector<TTrackExtent> ExtentsFromFirstSector(const TLayoutTrack& Track) {
  std::vector<TTrackExtent> Extents;
  uint64_t Skip = Track.PregapHeld;
  const uint64_t Frame = Track.Format.FrameSize();
  for (TTrackExtent Extent : Track.Extents) {
    if (Extent.Sectors != ToFileEnd && Extent.Sectors <= Skip) {
      Skip -= Extent.Sectors;
      continue;
    }
    Extent.Offset += Skip * Frame;
    if (Extent.Sectors != ToFileEnd) Extent.Sectors -= Skip;
    Skip = 0;
    Extents.push_back(Extent);
    if (Extent.Sectors == ToFileEnd) break;
  }
  return Extents;
}

std::optional<TSectorPlace> FindSector(const TLayoutTrack& Track, uint64_t Sector) {
  const uint64_t Frame = Track.Format.FrameSize();
  if (Frame == 0) return std::nullopt;
  for (const TTrackExtent& Extent : ExtentsFromFirstSector(Track)) {
    if (Extent.Sectors != ToFileEnd && Sector >= Extent.Sectors) {
      Sector -= Extent.Sectors;
      continue;
    }
    if (Extent.Offset > MaxByte || Sector > MaxByte / Frame) return std::nullopt;
    return TSectorPlace{Extent.File, Extent.Offset + Sector * Frame};
  }
  return std::nullopt;
}
