import { Download, Eye, FileText } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { apiClient } from "../api/ApiClient";
import { BackButton } from "../common/BackButton";
import type {
  MinutesFormat,
  MinutesPreview,
  MinutesTemplate,
  TemplateType,
} from "../api/operations/minutes";
import { FORMAT_OPTIONS, TEMPLATE_TYPE_OPTIONS } from "./meetingText";
import { MinutesPreviewView } from "./MinutesPreviewView";
import { Spinner } from "../common/Spinner";
import { SaveFileLink } from "../common/SaveFileLink";

const SELECT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-1.5 text-sm text-surface-100 focus:outline-none focus:border-primary-500";

/** The templates load once per opening; what was composed for one meeting stays with it. */
export function GenerateMinutesPage() {
  const { meetingId = "" } = useParams();
  const [templates, setTemplates] = useState<MinutesTemplate[]>([]);

  useEffect(() => {
    let current = true;
    apiClient
      .listMinutesTemplates()
      .then((list) => current && setTemplates(list))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, []);

  return <GenerateMinutes key={meetingId} meetingId={meetingId} templates={templates} />;
}

interface HeldPreview {
  type: TemplateType;
  preview: MinutesPreview;
}

function GenerateMinutes({ meetingId, templates }: { meetingId: string; templates: MinutesTemplate[] }) {
  const navigate = useNavigate();
  const [templateId, setTemplateId] = useState("");
  const [templateType, setTemplateType] = useState<TemplateType>("summary");
  const [format, setFormat] = useState<MinutesFormat>("docx");
  const [held, setHeld] = useState<HeldPreview | null>(null);
  const [previewing, setPreviewing] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [fileName, setFileName] = useState<string | null>(null);

  function changeType(type: TemplateType) {
    setTemplateType(type);
    // A preview of another kind of minutes would pass for this one.
    setHeld((current) => (current && current.type !== type ? null : current));
  }

  function chooseTemplate(id: string) {
    setTemplateId(id);
    const template = templates.find((entry) => String(entry.id) === id);
    if (template) changeType(template.template_type);
  }

  async function preview() {
    if (meetingId === "") return;
    const type = templateType;
    setPreviewing(true);
    try {
      const reply = await apiClient.previewMinutes(meetingId, type);
      setHeld({ type, preview: reply });
    } catch (error) {
      console.error("Previewing the minutes failed:", error);
    } finally {
      setPreviewing(false);
    }
  }

  async function generate() {
    if (meetingId === "") return;
    setGenerating(true);
    try {
      const reply = await apiClient.generateMinutes(meetingId, {
        ...(templateId === "" ? {} : { template_id: templateId }),
        template_type: templateType,
        format,
      });
      setFileName(reply.filename);
    } catch (error) {
      // The earlier file was made from other choices; offering it now would mislead.
      setFileName(null);
      console.error("Generating the minutes failed:", error);
    } finally {
      setGenerating(false);
    }
  }

  const shown = held && held.type === templateType ? held.preview : null;
  return (
    <div className="p-6 max-w-5xl mx-auto space-y-4">
      <div className="flex items-center gap-2">
        <BackButton onClick={() => navigate(`/meetings/${meetingId}`)} />
        <h1 className="text-xl font-semibold text-surface-100">Generate Minutes</h1>
      </div>
      <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 space-y-4">
        <div className="grid grid-cols-2 lg:grid-cols-3 gap-4">
          <label className="space-y-1 text-sm text-surface-400">
            <span>Template</span>
            {templates.length > 0 ? (
              <select className={SELECT} value={templateId} onChange={(event) => chooseTemplate(event.target.value)}>
                <option value="">Default</option>
                {templates.map((template) => (
                  <option key={template.id} value={String(template.id)}>
                    {template.name} ({template.template_type})
                  </option>
                ))}
              </select>
            ) : (
              <select
                className={SELECT}
                value={templateType}
                onChange={(event) => changeType(event.target.value as TemplateType)}
              >
                {TEMPLATE_TYPE_OPTIONS.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            )}
          </label>
          <label className="space-y-1 text-sm text-surface-400">
            <span>Format</span>
            <select
              className={SELECT}
              value={format}
              onChange={(event) => setFormat(event.target.value as MinutesFormat)}
            >
              {FORMAT_OPTIONS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <div className="col-span-2 lg:col-span-1 flex flex-wrap items-end gap-2">
            <button
              type="button"
              disabled={previewing}
              onClick={() => void preview()}
              className="flex items-center gap-1.5 px-3 py-1.5 bg-surface-700 hover:bg-surface-600 text-surface-300 text-sm rounded-lg transition-colors"
            >
              {previewing ? <Spinner size={14} /> : <Eye size={14} aria-hidden="true" />}
              Preview
            </button>
            <button
              type="button"
              disabled={generating}
              onClick={() => void generate()}
              className="flex items-center gap-1.5 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
            >
              {generating ? <Spinner size={14} /> : <FileText size={14} aria-hidden="true" />}
              Generate
            </button>
          </div>
        </div>
        {fileName !== null ? (
          <div className="bg-emerald-500/10 border border-emerald-500/30 rounded-lg p-3 flex flex-wrap items-center justify-between gap-2">
            <span className="min-w-0 break-all text-sm text-emerald-300">Minutes generated: {fileName}</span>
            <SaveFileLink
              url={apiClient.minutesDownloadUrl(meetingId, fileName)}
              filename={fileName}
              onFailure={(failure: unknown) => console.error("Downloading the minutes failed:", failure)}
              className="flex items-center gap-1 px-2 py-1 rounded text-xs bg-emerald-600 hover:bg-emerald-500 text-white"
            >
              <Download size={12} aria-hidden="true" /> Download
            </SaveFileLink>
          </div>
        ) : null}
      </div>
      {shown ? <MinutesPreviewView preview={shown} /> : null}
    </div>
  );
}
