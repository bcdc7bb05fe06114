// Merge, downloads and the edited-DOCX upload of one document, with their flags and texts.

import { useState } from "react";
import { apiClient } from "../api/ApiClient";
import { messageOf } from "../common/messageOf";

export function useDocumentExports(
  docId: string,
  editorName: string,
  reloadDocument: () => Promise<void>,
  setError: (text: string) => void,
) {
  const [merging, setMerging] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [exportFiles, setExportFiles] = useState<Record<string, string> | null>(null);
  const [uploadSuccess, setUploadSuccess] = useState("");

  async function merge() {
    setMerging(true);
    setError("");
    try {
      const reply = await apiClient.mergeDocument(docId);
      setExportFiles(reply.export_files);
      await reloadDocument();
    } catch (error) {
      setError(messageOf(error, "Merge failed"));
    } finally {
      setMerging(false);
    }
  }

  async function download(filename: string) {
    try {
      // No name of ours: the server suggests the document's own, letters of every script kept.
      await apiClient._triggerDownload(apiClient.documentDownloadUrl(docId, filename));
    } catch (error) {
      setError(messageOf(error, "Download failed"));
    }
  }

  async function upload(file: File) {
    setUploading(true);
    setError("");
    setUploadSuccess("");
    try {
      const reply = await apiClient.uploadEditedDocx(docId, file, editorName === "" ? undefined : editorName);
      setExportFiles(reply.export_files);
      setUploadSuccess(
        `Word document parsed successfully: ${reply.total_segments} segments imported.`,
      );
      await reloadDocument();
    } catch (error) {
      setError(messageOf(error, "Upload failed"));
    } finally {
      setUploading(false);
    }
  }

  return { merging, uploading, exportFiles, uploadSuccess, merge, download, upload };
}
