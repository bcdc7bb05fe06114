// The agenda tab's add form and deletion. A new item goes last; after an add the agenda is
// reloaded, and when only the reload fails the added item is shown anyway.

import { useCallback, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { AgendaItem, AgendaItemType } from "../api/types";
import { useHeldAction } from "./useHeldAction";

type ListChange = (change: (list: AgendaItem[]) => AgendaItem[]) => void;

export function useAgendaForm(meetingId: string, agenda: AgendaItem[], setAgenda: ListChange) {
  const [title, setTitle] = useState("");
  const [itemType, setItemType] = useState<AgendaItemType>("discussion");

  const add = useHeldAction(
    useCallback(
      async (title: string, itemType: AgendaItemType, sortOrder: number) => {
        let added: AgendaItem;
        try {
          added = await apiClient.createAgendaItem(meetingId, {
            title,
            item_type: itemType,
            sort_order: sortOrder,
          });
        } catch (error) {
          console.error("Adding the agenda item failed:", error);
          return;
        }
        setTitle("");
        try {
          const list = await apiClient.listAgenda(meetingId);
          setAgenda(() => list);
        } catch (error) {
          console.error("Reloading the agenda failed:", error);
          setAgenda((list) => [...list, added]);
        }
      },
      [meetingId, setAgenda],
    ),
  );

  async function remove(item: AgendaItem) {
    try {
      await apiClient.deleteAgendaItem(meetingId, item.id);
    } catch (error) {
      console.error("Deleting the agenda item failed:", error);
      return;
    }
    setAgenda((list) => list.filter((entry) => entry.id !== item.id));
  }

  /** Adds the typed title at the end of the agenda, unless it is blank. */
  const submit = () => {
    if (title.trim() !== "") void add.run(title, itemType, agenda.length);
  };

  return { title, setTitle, itemType, setItemType, adding: add.busy, submit, remove };
}
