// Binds an <input> to a picture so that typing behaves as in the terminal
// tester: a key typed at the end is one typing call of the engine, Backspace
// at the end removes the last character and replays, and any other edit
// (paste, drop, typing or deleting in the middle, replacing a selection) is
// formatted by the engine as a whole.
import { internals } from './internals.js';

const HIDDEN = 'position:absolute;width:1px;height:1px;margin:-1px;padding:0;overflow:hidden;'
  + 'clip:rect(0 0 0 0);white-space:nowrap;border:0';

let statusCount = 0;

export function attach(input, picture, options = {}) {
  return new Binding(input, picture, options);
}

class Binding {
  #input;
  #picture;
  #engine;
  #options;
  #saved;
  #status;
  #madeStatus;
  #listeners;
  #before = null;    // the value and selection before an edit the browser applies
  #composing = false;
  #flashTimer = 0;
  #state;

  constructor(input, picture, options) {
    this.#input = input;
    this.#picture = picture;
    this.#engine = picture[internals];
    this.#options = { refusedClass: 'kpat-refused', refusedMs: 400, ...options };
    this.#saved = {
      invalid: input.getAttribute('aria-invalid'),
      describedBy: input.getAttribute('aria-describedby'),
    };
    this.#madeStatus = !options.status;
    this.#status = options.status ?? this.#makeStatus();
    if (!this.#status.id) this.#status.id = `kpat-status-${(statusCount += 1)}`;
    const describedBy = [this.#saved.describedBy, this.#status.id].filter(Boolean).join(' ');
    input.setAttribute('aria-describedby', describedBy);
    this.#listeners = {
      beforeinput: (event) => this.#onBeforeInput(event),
      input: (event) => this.#onInput(event),
      compositionstart: () => this.#onCompositionStart(),
      compositionend: () => this.#onCompositionEnd(),
    };
    for (const [type, listener] of Object.entries(this.#listeners)) input.addEventListener(type, listener);
    this.#show(input.value === '' ? '' : picture.format(input.value).text, null, input.value === '' ? 'none' : 'set');
  }

  get picture() {
    return this.#picture;
  }

  // The text of the field and what the picture makes of it:
  // { text, status, position, reason, expected }.
  get state() {
    return { ...this.#state };
  }

  get value() {
    return this.#input.value;
  }

  // Sets the field as a paste would: the value is formatted first.
  set value(value) {
    const result = this.#picture.format(String(value));
    this.#show(result.status === 'refused' ? String(value) : result.text, null, 'set');
  }

  detach() {
    if (!this.#input) return;
    const input = this.#input;
    for (const [type, listener] of Object.entries(this.#listeners)) input.removeEventListener(type, listener);
    clearTimeout(this.#flashTimer);
    input.classList.remove(this.#options.refusedClass);
    input.setCustomValidity('');
    restoreAttribute(input, 'aria-invalid', this.#saved.invalid);
    restoreAttribute(input, 'aria-describedby', this.#saved.describedBy);
    if (this.#madeStatus) this.#status.remove();
    if (this.#options.ownsPicture) this.#picture.dispose();
    this.#input = null;
  }

  #makeStatus() {
    const status = document.createElement('span');
    status.setAttribute('role', 'status');
    status.setAttribute('aria-live', 'polite');
    status.className = 'kpat-status';
    status.style.cssText = HIDDEN;
    this.#input.insertAdjacentElement('afterend', status);
    return status;
  }

  #onBeforeInput(event) {
    if (event.isComposing || this.#composing) return;
    const input = this.#input;
    const value = input.value;
    const start = input.selectionStart;
    const end = input.selectionEnd;
    this.#before = { value, start, end };
    const atEnd = start === end && end === value.length;
    if (!atEnd) return;
    if (event.inputType === 'insertText' && event.data) {
      event.preventDefault();
      this.#typeKeys(value, event.data);
    } else if (event.inputType === 'deleteContentBackward' && value !== '') {
      event.preventDefault();
      this.#backspace(value);
    }
  }

  #onInput(event) {
    if (event.isComposing || this.#composing || event.kpatOwn) return;
    this.#edited();
  }

  #onCompositionStart() {
    const input = this.#input;
    this.#composing = true;
    this.#before = { value: input.value, start: input.selectionStart, end: input.selectionEnd };
  }

  #onCompositionEnd() {
    this.#composing = false;
    this.#edited();
  }

  // Each character of data is one key, typed as the tester types it; a
  // refused key ends the typing and leaves the text as it was before it.
  #typeKeys(text, data) {
    let answer = null;
    for (const key of data) {
      const typed = this.#engine.type(text, key);
      if (typed.stored === '') {
        this.#refuse(typed.reason, key);
        break;
      }
      text += typed.stored;
      answer = typed;
    }
    if (answer) this.#show(text, text.length, 'type', answer);
  }

  // Removes the last character, whatever it is, and replays the rest.
  #backspace(text) {
    const last = [...text].pop();
    this.#show(text.slice(0, text.length - last.length), null, 'backspace');
  }

  // The browser has applied an edit: the engine formats the new value. When
  // that is refused, the edit is tried once more with the literals the
  // picture had filled in left out of the unchanged parts, so that deleting
  // or inserting in the middle moves the typed characters along.
  #edited() {
    const input = this.#input;
    const edited = input.value;
    const before = this.#before ?? { value: this.#state.text, start: edited.length, end: edited.length };
    this.#before = null;
    if (edited === before.value) return;
    const caret = input.selectionEnd ?? edited.length;
    const takes = (result) => result.status !== 'refused' && result.exact;
    let result = this.#picture.format(edited);
    let place = () => this.#picture.format(edited.slice(0, caret)).text.length;
    if (!takes(result)) {
      const retry = this.#withoutFilledIn(before, edited, caret);
      const second = this.#picture.format(retry.text);
      if (!takes(second)) {
        input.value = before.value;
        input.setSelectionRange(before.start, before.end);
        const reason = result.exact ? result.reason : 'a literal would split a character';
        this.#refuse(reason, edited.slice(result.position, result.position + 1));
        return;
      }
      result = second;
      place = () => this.#picture.format(retry.text.slice(0, retry.caret)).text.length;
    }
    this.#show(result.text, Math.min(place(), result.text.length), 'edit');
  }

  // The edited text with the literals the picture filled in removed from the
  // parts the edit left alone, and the caret's place in it.
  #withoutFilledIn(before, edited, caret) {
    // The edit ends at the caret and starts at or before it.
    const old = before.value;
    const prefixRoom = Math.min(before.start, caret);
    let prefix = 0;
    while (prefix < prefixRoom && old[prefix] === edited[prefix]) prefix += 1;
    const suffixRoom = Math.min(old.length - prefix, edited.length - Math.max(caret, prefix));
    let suffix = 0;
    while (suffix < suffixRoom && old[old.length - 1 - suffix] === edited[edited.length - 1 - suffix]) suffix += 1;
    const typed = this.#engine.typedMarks(old);
    const keep = (from, to) => [...old.slice(from, to)].filter((_, index) => typed[from + index]).join('');
    const head = keep(0, prefix);
    const inserted = edited.slice(prefix, edited.length - suffix);
    const tail = keep(old.length - suffix, old.length);
    const caretInEdit = Math.max(0, Math.min(caret, edited.length - suffix) - prefix);
    return { text: head + inserted + tail, caret: head.length + caretInEdit };
  }

  // Puts text in the field, the caret at caret (the end when null), and
  // makes the form's validity and the status agree with the engine.
  #show(text, caret, cause, answer = null) {
    const input = this.#input;
    const state = answer ?? this.#picture.check(text);
    this.#state = { text, status: state.status, position: state.position, reason: state.reason,
      expected: state.expected };
    if (input.value !== text) input.value = text;
    if (cause !== 'none' && document.activeElement === input) {
      const at = caret ?? text.length;
      input.setSelectionRange(at, at);
    }
    const valid = text === '' || state.status === 'complete';
    input.setCustomValidity(valid ? '' : state.reason);
    input.setAttribute('aria-invalid', valid ? 'false' : 'true');
    if (cause === 'none') return;
    this.#status.textContent = '';
    clearTimeout(this.#flashTimer);
    input.classList.remove(this.#options.refusedClass);
    if (cause !== 'set') {
      // The page's own listeners see the value the binding made.
      const event = new Event('input', { bubbles: true });
      event.kpatOwn = true;
      input.dispatchEvent(event);
    }
    input.dispatchEvent(new CustomEvent('kpat:change', { bubbles: true, detail: this.state }));
  }

  // A refused key or edit: the text stays, and the refusal is signalled.
  #refuse(reason, key) {
    const input = this.#input;
    const { refusedClass, refusedMs } = this.#options;
    input.classList.remove(refusedClass);
    void input.offsetWidth;  // restarts a CSS animation on the class
    input.classList.add(refusedClass);
    clearTimeout(this.#flashTimer);
    this.#flashTimer = setTimeout(() => input.classList.remove(refusedClass), refusedMs);
    this.#status.textContent = reason;
    input.dispatchEvent(new CustomEvent('kpat:refused', { bubbles: true, detail: { reason, key } }));
  }
}

function restoreAttribute(element, name, value) {
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
}
