"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const dialog = $("dialog"), icon = $("icon"), body = $("body"), footer = $("footer");
  const title = $("title"), message = $("message"), bar = $("bar"), fill = $("fill"), detail = $("detail");
  const notes = $("notes"), panel = $("notes-panel"), auto = $("auto"), checkbox = $("checkbox");
  const aside = $("aside"), main = $("main");
  let last = null, answered = null, notesHTML = "", fitted = "";

  if (!icon.getAttribute("src")) {
    icon.hidden = true;
    dialog.classList.add("noicon");
  }

  const text = (el, s) => {
    el.textContent = s || "";
    el.hidden = !s;
  };

  const answer = (action) => {
    if (!last || answered === last.prompt) return;
    answered = last.prompt;
    for (const b of footer.querySelectorAll("button")) b.disabled = true;
    vexo.call("plugin:updater.Respond", last.prompt, action, checkbox.checked).catch(() => {});
  };

  const buttons = (v) => {
    aside.textContent = "";
    main.textContent = "";
    for (const b of v.buttons || []) {
      const el = document.createElement("button");
      el.type = "button";
      el.textContent = b.label;
      el.disabled = !!b.disabled;
      if (b.default) el.classList.add("default");
      el.addEventListener("click", () => answer(b.action));
      (b.aside ? aside : main).appendChild(el);
    }
  };

  const fit = () => {
    const cs = getComputedStyle(dialog);
    const px = (k) => parseFloat(cs[k]) || 0;
    const asideWidth = aside.getBoundingClientRect().width;
    const width = Math.ceil(px("paddingLeft") + asideWidth + (asideWidth ? 40 : 0) +
                            main.getBoundingClientRect().width + px("paddingRight"));
    const iconHeight = icon.hidden ? 0 : icon.getBoundingClientRect().height;
    const height = Math.ceil(px("paddingTop") + Math.max(iconHeight, body.getBoundingClientRect().height) +
                             px("rowGap") + footer.getBoundingClientRect().height + px("paddingBottom"));
    const release = !!(last && last.release);
    const key = release ? `release ${width}` : `${width} ${height}`;
    if (key === fitted) return;
    fitted = key;
    vexo.call("plugin:updater.Fit", width, height).catch(() => {});
  };

  const render = (v) => {
    const fresh = !last || last.prompt !== v.prompt;
    dialog.classList.toggle("release", !!v.release);
    title.textContent = v.title || "";
    text(message, v.message);
    text(detail, v.detail);
    bar.hidden = !v.bar;
    if (v.bar) {
      const p = v.progress || 0;
      bar.classList.toggle("indeterminate", p < 0);
      if (p < 0) {
        fill.style.width = "";
        bar.removeAttribute("aria-valuenow");
      } else {
        fill.style.width = p * 100 + "%";
        bar.setAttribute("aria-valuenow", String(Math.round(p * 100)));
      }
    }
    // The notes are the escaped HTML of the session's own writer, never the feed's text.
    const html = v.notes || "";
    notes.hidden = !html;
    if (html !== notesHTML) {
      panel.innerHTML = html;
      notesHTML = html;
    }
    auto.hidden = !v.checkbox;
    if (fresh) {
      checkbox.checked = !!v.checked;
      buttons(v);
    }
    last = v;
    fit();
  };

  document.addEventListener("keydown", (e) => {
    if (e.isComposing || e.keyCode === 229) return;
    const first = (pick) => ((last && last.buttons) || []).find((b) => pick(b) && !b.disabled);
    if (e.key === "Escape") {
      const b = first((b) => b.cancel);
      if (b) answer(b.action);
    } else if (e.key === "Enter" && !(document.activeElement instanceof HTMLButtonElement)) {
      const b = first((b) => b.default);
      if (b) answer(b.action);
    } else {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
  });

  document.addEventListener("contextmenu", (e) => {
    if (!(e.target instanceof Element && e.target.closest("#detail, #notes-panel"))) e.preventDefault();
  });
  window.addEventListener("resize", fit);

  render(VIEW);
  vexo.call("plugin:updater.Watch", vexo.channel(render)).catch(() => {});
})();
