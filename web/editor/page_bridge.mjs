export function bridgeToPage() { return null; }
