export function App() {
  return (
    <div className="flex min-h-screen items-center justify-center">
      <h1 className="text-2xl font-semibold text-surface-100">Quorvel</h1>
    </div>
  );
}
