import { Users } from "lucide-react";
import { useEffect, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { SpeakerProfile } from "../api/operations/speakers";
import { useAppStore } from "../api/useAppStore";
import { confirmAction } from "../common/confirmAction";
import { ProfileRow } from "./ProfileRow";
import { deleteProfilePrompt } from "./profileText";

export function SpeakerProfilesPage() {
  const profiles = useAppStore((s) => s.profiles);
  const refreshProfiles = useAppStore((s) => s.refreshProfiles);
  const [loading, setLoading] = useState(true);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editName, setEditName] = useState("");

  useEffect(() => {
    void refreshProfiles().finally(() => setLoading(false));
  }, [refreshProfiles]);

  async function rename(profile: SpeakerProfile) {
    const name = editName.trim();
    if (name === "") return;
    try {
      await apiClient.renameProfile(profile.id, name);
    } catch (error) {
      console.error("Rename failed:", error);
      return;
    }
    await refreshProfiles();
    setEditingId(null);
  }

  async function remove(profile: SpeakerProfile) {
    if (!(await confirmAction(deleteProfilePrompt(profile.name)))) return;
    try {
      await apiClient.deleteProfile(profile.id);
    } catch (error) {
      console.error("Delete failed:", error);
      return;
    }
    await refreshProfiles();
  }

  return (
    <div className="p-6 max-w-3xl mx-auto space-y-6">
      <div>
        <h1 className="text-xl font-semibold text-surface-100">Speaker Profiles</h1>
        <p className="text-sm text-surface-400 mt-1">
          Voice profiles are learned from transcription results. When a speaker is enrolled, their voice is
          automatically recognized in future transcriptions.
        </p>
      </div>
      {loading ? (
        <div className="text-center py-16 text-surface-500">Loading profiles...</div>
      ) : profiles.length === 0 ? (
        <div className="text-center py-16 text-surface-500">
          <Users size={48} className="mx-auto mb-3 opacity-50" aria-hidden="true" />
          <p>No speaker profiles yet</p>
          <p className="text-xs">
            Complete a transcription and click the <span className="text-primary-400">+</span> icon next to
            a speaker label to enroll their voice.
          </p>
        </div>
      ) : (
        <ul className="space-y-2">
          {profiles.map((profile) => (
            <ProfileRow
              key={profile.id}
              profile={profile}
              editor={
                String(profile.id) === editingId
                  ? {
                      name: editName,
                      setName: setEditName,
                      save: () => void rename(profile),
                      cancel: () => setEditingId(null),
                    }
                  : null
              }
              onRename={() => {
                setEditingId(String(profile.id));
                setEditName(profile.name);
              }}
              onDelete={() => void remove(profile)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}
