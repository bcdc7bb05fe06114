import { CircleCheck, Loader2, Lock } from "lucide-react";
import { useState } from "react";
import { useNavigate, useParams } from "react-router";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { AnnotationsPanel } from "./AnnotationsPanel";
import { EditorFooter } from "./EditorFooter";
import { EditorHeader, type PanelSwitches } from "./EditorHeader";
import { EDITOR_HOTKEYS } from "./hotkeys";
import { IndexPointsPanel } from "./IndexPointsPanel";
import { PlaybackControls } from "./PlaybackControls";
import { SpeakerAssignmentPanel } from "./SpeakerAssignmentPanel";
import { TranscriptPanel } from "./TranscriptPanel";
import { useHotkeys } from "./useHotkeys";
import { useMediaMirror } from "./useMediaMirror";
import { usePlaybackSpeed } from "./usePlaybackSpeed";
import { useSegmentEditor } from "./useSegmentEditor";
import { useWaveform } from "./useWaveform";
import { WaveformView } from "./WaveformView";
import { ErrorBox } from "../common/ErrorBox";

export function SegmentEditorPage() {
  const { docId = "", segmentId = "" } = useParams();
  const editorName = useAppStore((s) => s.editorName);
  // A new segment or name is a new visit: no state or timer of the last one carries over.
  return (
    <SegmentEditor
      key={JSON.stringify([docId, segmentId, editorName])}
      docId={docId}
      segmentId={segmentId}
      editorName={editorName}
    />
  );
}

interface SegmentEditorProps {
  docId: string;
  segmentId: string;
  editorName: string;
}

function SegmentEditor({ docId, segmentId, editorName }: SegmentEditorProps) {
  const navigate = useNavigate();
  const profiles = useAppStore((s) => s.profiles);
  const editor = useSegmentEditor(docId, segmentId, editorName);
  const player = useMediaMirror();
  const playback = usePlaybackSpeed(player.media);
  const { peaks } = useWaveform(segmentId);
  const [switches, setSwitches] = useState<PanelSwitches>({ speakers: false, index: false, annotations: false });
  const { segment, readOnly } = editor;

  useHotkeys(EDITOR_HOTKEYS, {
    play_pause: player.playPause,
    rewind: () => player.back(5),
    forward: () => player.ahead(5),
    save: () => {
      if (segment !== null && !readOnly) void editor.save();
    },
  });

  if (segment === null) {
    return (
      <div className="flex items-center justify-center gap-2 p-16 text-surface-400">
        <Loader2 size={20} className="animate-spin" />
        Loading segment...
      </div>
    );
  }

  const toggle = (panel: keyof PanelSwitches) => setSwitches((all) => ({ ...all, [panel]: !all[panel] }));
  const panelProps = { documentId: docId, currentTime: player.currentTime, onSeek: player.seek, editorName };

  return (
    <div className="p-6 space-y-4">
      <EditorHeader segment={segment} switches={switches} onToggle={toggle} onBack={() => navigate(`/editorial/${docId}`)} />
      {editor.locked !== null && (
        <p role="status" className="flex items-center gap-2 p-3 rounded-lg bg-surface-800 border border-surface-700 text-surface-300 text-sm">
          <Lock size={16} className="shrink-0" />
          {editor.locked}
        </p>
      )}
      {editor.error !== "" && (
        <ErrorBox text={editor.error} withIcon />
      )}
      {editor.success !== "" && (
        <div className="flex items-center gap-2 p-3 rounded-lg bg-emerald-500/10 border border-emerald-500/30 text-emerald-300 text-sm">
          <CircleCheck size={16} />
          {editor.success}
        </div>
      )}
      {switches.speakers && (
        <SpeakerAssignmentPanel lines={editor.lines} profiles={profiles} readOnly={readOnly} update={editor.update} />
      )}
      <div className={switches.index ? "grid grid-cols-1 lg:grid-cols-3 gap-4" : "grid grid-cols-1 lg:grid-cols-2 gap-4"}>
        <div className="space-y-3">
          <div className="bg-surface-900 border border-surface-800 rounded-xl overflow-hidden">
            {segment.has_video ? (
              <video
                ref={player.media}
                data-testid="segment-video"
                className="w-full aspect-video bg-black"
                src={apiClient.segmentVideoUrl(segmentId)}
                {...player.events}
              >
                Your browser does not support the video tag.
              </video>
            ) : (
              <div className="w-full aspect-video flex items-center justify-center text-surface-500">No video available</div>
            )}
            {switches.annotations && docId !== "" && player.duration > 0 && (
              <AnnotationsPanel {...panelProps} duration={player.duration} />
            )}
          </div>
          {peaks.length > 0 && player.duration > 0 && (
            <WaveformView peaks={peaks} currentTime={player.currentTime} duration={player.duration} onSeek={player.seek} />
          )}
          <PlaybackControls
            playing={player.playing}
            speed={playback.speed}
            speeds={playback.speeds}
            onPlayPause={player.playPause}
            onRewind={player.back}
            onForward={player.ahead}
            onSpeedChange={playback.applySpeed}
          />
        </div>
        <TranscriptPanel
          lines={editor.lines}
          profiles={profiles}
          readOnly={readOnly}
          lastSaved={editor.lastSaved}
          update={editor.update}
          onSeek={player.seek}
        />
        {switches.index && docId !== "" && <IndexPointsPanel {...panelProps} />}
      </div>
      {!readOnly && (
        <EditorFooter
          unsaved={editor.unsaved}
          savedOnce={editor.lastSaved !== null}
          saving={editor.saving}
          submitting={editor.submitting}
          canSave={editor.canSave}
          onSave={() => void editor.save()}
          onSubmit={() => void editor.submit()}
        />
      )}
    </div>
  );
}
