import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { MemoryRouter } from "react-router";
import { useAppStore, type AppState } from "../api/useAppStore";

export interface RenderOptions {
  /** Store fields laid over the current state before rendering. */
  state?: Partial<AppState>;
  /** When given, the element is rendered inside a router at this path. */
  route?: string;
}

export function renderWithStore(ui: ReactElement, { state, route }: RenderOptions = {}) {
  if (state) useAppStore.setState(state);
  const tree = route === undefined ? ui : <MemoryRouter initialEntries={[route]}>{ui}</MemoryRouter>;
  return { store: useAppStore, ...render(tree) };
}
