// How long ago a recent word was added, as the panel shows it.
export function relativeAge(addedAt, now = Date.now()) {
  const seconds = Math.max(0, Math.floor((now - addedAt) / 1000));
  if (!(seconds >= 60)) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? "yesterday" : `${days} d ago`;
}
