// Reports when the page has been drawn (Shell::report_paint_marks). The frame after
// DOMContentLoaded is the first that shows the parsed page with its scripts run; a message
// goes out once that frame's callbacks and paint are over. The page's own marks are
// reported the same way, after the frame that follows them.
(() => {
  const afterNextFrame = (mark) => requestAnimationFrame(() => setTimeout(() => {
    window.webkit.messageHandlers.brambledockPaintMark.postMessage(mark);
  }, 0));
  document.addEventListener('DOMContentLoaded', () => afterNextFrame('first-paint'));
  new PerformanceObserver((marks) => {
    for (const entry of marks.getEntries())
      if (entry.name.startsWith('brambledock:')) afterNextFrame(entry.name.slice(12));
  }).observe({ entryTypes: ['mark'] });
})();
