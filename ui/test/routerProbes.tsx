// Small components a test mounts beside the pages to watch and move the router.

import { useEffect } from "react";
import { useLocation, useNavigate, type NavigateFunction } from "react-router";

/** Shows where the router is, so tests can see a navigation happen. */
export function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

/** A button that moves the router to `path`, as a link elsewhere in the app would. */
export function JumpTo({ path }: { path: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(path)}>
      jump
    </button>
  );
}

const navigation: { go: NavigateFunction | null } = { go: null };

/** Moves the test's router, as a click elsewhere in the app would; needs a mounted `Navigator`. */
export function goTo(path: string) {
  navigation.go?.(path);
}

/** Hands the router's navigate to `goTo`. */
export function Navigator() {
  const navigate = useNavigate();
  useEffect(() => {
    navigation.go = navigate;
  }, [navigate]);
  return null;
}
