#pragma once
// The operations of an editorial document that span its store, the rules and its
// files: segment actions, the merge and its exports, the import of an edited Word
// document, captions.

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "documents/writers.h"
#include "editorial/docx_alignment.h"
#include "editorial/lifecycle.h"
#include "store/database.h"
#include "store/editorial_store.h"

namespace quorvel {

// How captions are cut, as asked and as stored beside the caption files.
struct CaptionOptions {
  CueLimits limits;
  nlohmann::json to_json() const;
};

// Checked options from a request's or the store's JSON (null: the defaults).
Result<CaptionOptions> caption_options(const nlohmann::json& j);
// The options the document's captions were last made with, else the defaults.
CaptionOptions stored_caption_options(const EditorialDocumentRecord& d);

struct DocxImport {
  nlohmann::json export_files;
  std::size_t lines = 0;
};

struct CaptionsMade {
  std::string name;  // the document's name, which the caption downloads are offered as
  std::size_t cue_count = 0;
  CaptionOptions options;
};

struct CaptionPreview {
  std::vector<Cue> cues;
  CaptionOptions options;
};

class EditorialDocuments {
 public:
  EditorialDocuments(Database& db, std::filesystem::path data_root);

  // The folder of the document's exports and captions.
  std::filesystem::path folder_of(const std::string& document_id) const;

  // A claim, a release, a review step or an edit of the segment by `editor`; `segments`
  // are the lines an edit or a review sends. Decided again when a competing request
  // changed the segment first.
  Result<EditorialSegmentRecord> act(const std::string& segment_id, editorial::SegmentAction action,
                                     const std::string& editor, nlohmann::json segments = nullptr);

  // Merges the reviewed segments into one transcript and writes its exports; answers
  // the export file names. When the files cannot be written, the document keeps what
  // it had before.
  Result<nlohmann::json> merge(const std::string& document_id);

  // Brings an edited Word document (`upload`, none when the request had no file) into
  // the merged transcript and writes the exports again.
  Result<DocxImport> import_docx(const std::string& document_id, const std::string& editor,
                                 const std::optional<std::filesystem::path>& upload);

  // Writes the captions of the merged transcript cut by `options` (the request's JSON,
  // discarded when it was not JSON).
  Result<CaptionsMade> generate_captions(const std::string& document_id, const nlohmann::json& options);
  // The cues the stored options cut the merged transcript into.
  Result<CaptionPreview> preview_captions(const std::string& document_id);

 private:
  // A merge and an upload of an edited document both rewrite a document's transcript and
  // its files: one of them at a time per document; the other is refused.
  class Turns {
   public:
    class Held {
     public:
      Held(Turns* turns, std::string id) : turns_(turns), id_(std::move(id)) {}
      Held(Held&& o) noexcept : turns_(std::exchange(o.turns_, nullptr)), id_(std::move(o.id_)) {}
      Held& operator=(Held&&) = delete;
      ~Held();

     private:
      Turns* turns_;
      std::string id_;
    };
    // The document's turn, or the refusal that the holder's `busy` detail explains.
    Result<Held> take(const std::string& id, const char* busy);

   private:
    std::mutex mutex_;
    std::map<std::string, std::string> held_;  // document id -> what a second request is told
  };

  Result<EditorialDocumentRecord> merged_document(const std::string& id);
  Result<void> write_exports(const std::string& id, const nlohmann::json& exports,
                             const std::vector<TranscriptLine>& lines) const;
  Result<void> export_stored(const StoredTranscripts& before);
  // The edited lines shared out to the segments that hold them, as the store takes them.
  static Result<ImportedLines> share_out(const std::vector<editorial::AlignedLine>& lines,
                                         const DocumentPlacement& placed);

  Database& db_;
  std::filesystem::path data_root_;
  EditorialStore store_;
  Turns turns_;
};

}  // namespace quorvel
