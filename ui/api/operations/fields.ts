/** Empty texts are left out of bodies rather than sent as "". */
export function filled(value: string | undefined): string | undefined {
  return value === "" ? undefined : value;
}
