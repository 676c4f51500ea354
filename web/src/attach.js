// Binds an <input> to a picture through the engine's field model: keys,
// input-method commits, pastes, drops and deletions become changes of one
// field (text, caret, selection) that the engine makes, so a page types
// exactly as the Qt binding and the native field model do. Forgiving by
// default (lead-in literals, stepping over typed separators, edits in the
// middle that keep the typed characters); { strict: true } types as the
// terminal tester does. Undo and redo restore the texts before and after
// each change.
import { internals } from './internals.js';

const HIDDEN = 'position:absolute;width:1px;height:1px;margin:-1px;padding:0;overflow:hidden;'
  + 'clip:rect(0 0 0 0);white-space:nowrap;border:0';

// The room of a field without a maxlength, in bytes of UTF-8.
const DEFAULT_CAPACITY = 16384;

// beforeinput types the binding makes itself, and the field's operation for each.
const OPERATIONS = {
  insertText: 'type',
  insertReplacementText: 'insert',
  insertFromPaste: 'insert',
  insertFromPasteAsQuotation: 'insert',
  insertFromDrop: 'insert',
  insertFromYank: 'insert',
  deleteContentBackward: 'deleteBackward',
  deleteContentForward: 'deleteForward',
  deleteByCut: 'deleteBackward',
  deleteByDrag: 'deleteBackward',
  deleteContent: 'deleteBackward',
};

let statusCount = 0;

// The input types whose text has a caret and a selection to keep.
const TEXT_TYPES = new Set(['text', 'search', 'tel', 'url', 'password']);

// The binding of each bound input: a second attach (a re-render that did
// not detach) replaces the first rather than typing through both.
const bound = new WeakMap();

// A TypeError that says what was given instead of a text input.
function requireTextInput(input) {
  const given = input === null || input === undefined ? String(input)
    : input instanceof Element ? `a <${input.localName}${input.localName === 'input' ? ` type="${input.type}"` : ''}>`
      : `a ${typeof input}`;
  if (!(typeof HTMLInputElement !== 'undefined' && input instanceof HTMLInputElement)) {
    throw new TypeError(`picmask.attach: expected an <input> element, not ${given}`);
  }
  if (!TEXT_TYPES.has(input.type)) {
    throw new TypeError(`picmask.attach: ${given} has no caret or selection to keep; use type="text" `
      + '(with inputmode="numeric" for digits)');
  }
}

export function attach(input, picture, options = {}) {
  requireTextInput(input);
  bound.get(input)?.detach();
  const binding = new Binding(input, picture, options);
  bound.set(input, binding);
  return binding;
}

class Binding {
  #input;
  #picture;
  #field;
  #options;
  #saved;
  #status;
  #madeStatus;
  #listeners;
  #before = null;    // the value and selection before an edit the browser applies
  #composing = false;
  #flashTimer = 0;
  #state;
  #undo = [];        // { text, caret } before each change
  #redo = [];

  constructor(input, picture, options) {
    this.#input = input;
    this.#picture = picture;
    this.#options = { refusedClass: 'picmask-refused', refusedMs: 400, strict: false, ...options };
    const capacity = this.#options.capacity ?? (input.maxLength > 0 ? input.maxLength : DEFAULT_CAPACITY);
    this.#field = picture[internals].field(capacity, this.#options.strict);
    this.#saved = {
      invalid: input.getAttribute('aria-invalid'),
      describedBy: input.getAttribute('aria-describedby'),
    };
    this.#madeStatus = !options.status;
    this.#status = options.status ?? this.#makeStatus();
    if (!this.#status.id) this.#status.id = `picmask-status-${(statusCount += 1)}`;
    const describedBy = [this.#saved.describedBy, this.#status.id].filter(Boolean).join(' ');
    input.setAttribute('aria-describedby', describedBy);
    this.#listeners = {
      beforeinput: (event) => this.#onBeforeInput(event),
      input: (event) => this.#onInput(event),
      keydown: (event) => this.#onKeyDown(event),
      compositionstart: () => this.#onCompositionStart(),
      compositionend: (event) => this.#onCompositionEnd(event),
    };
    for (const [type, listener] of Object.entries(this.#listeners)) input.addEventListener(type, listener);
    const initial = input.value;
    const answer = initial === '' ? this.#field.edit('state', '', 0, 0) : this.#field.edit('set', initial, 0, 0);
    // A value the picture refuses stays in sight, judged as it stands, until the first edit.
    this.#show(answer.taken ? answer : { ...this.#picture.check(initial), text: initial }, 'none');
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

  // Sets the field as a paste over all of it would: the value is formatted
  // first; one that cannot be formatted is refused and the field stays.
  set value(value) {
    this.#sync();
    this.#change('set', String(value), 0, this.#field.text.length, 'set');
  }

  // The characters the user typed, without the literals the picture stands
  // for itself (the unmasked value): '5551234567' for '(555) 123-4567'.
  get raw() {
    this.#sync();
    return this.#field.raw();
  }

  // Sets the field from typed characters alone, formatted as value = does.
  set raw(raw) {
    this.value = raw;
  }

  // What is left to type: { fixed: true, text: '___-____' } with blank for
  // each position to fill where the rest of the picture is one fixed shape,
  // else { fixed: false, text: "expected ..." }.
  rest(blank = '_') {
    this.#sync();
    return this.#field.rest(blank);
  }

  undo() {
    this.#travel(this.#undo, this.#redo);
  }

  redo() {
    this.#travel(this.#redo, this.#undo);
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
    this.#field.dispose();
    if (this.#options.ownsPicture) this.#picture.dispose();
    if (bound.get(input) === this) bound.delete(input);
    this.#input = null;
  }

  #makeStatus() {
    const status = document.createElement('span');
    status.setAttribute('role', 'status');
    status.setAttribute('aria-live', 'polite');
    status.className = 'picmask-status';
    status.style.cssText = HIDDEN;
    this.#input.insertAdjacentElement('afterend', status);
    return status;
  }

  // The selection as the field model holds it: the caret is the end that
  // moves, the start of one made backward.
  #selection() {
    const input = this.#input;
    const start = input.selectionStart ?? input.value.length;
    const end = input.selectionEnd ?? start;
    const backward = input.selectionDirection === 'backward';
    return { start, end, anchor: backward ? end : start, caret: backward ? start : end };
  }

  // The page may have set input.value itself: the field takes it up first.
  #sync() {
    const value = this.#input.value;
    if (value === this.#field.text) return;
    const answer = this.#field.edit('set', value, 0, this.#field.text.length);
    if (!answer.taken) this.#field.edit('set', '', 0, this.#field.text.length);
  }

  #onBeforeInput(event) {
    if (event.isComposing || this.#composing) return;
    const { start, end, anchor, caret } = this.#selection();
    if (event.inputType === 'historyUndo' || event.inputType === 'historyRedo') {
      event.preventDefault();
      if (event.inputType === 'historyUndo') this.undo();
      else this.redo();
      return;
    }
    const operation = OPERATIONS[event.inputType];
    if (operation === undefined) {
      // Word and line deletions and the like: the browser applies them and
      // the field is told what changed (see #onInput).
      this.#before = { value: this.#input.value, start, end };
      return;
    }
    const data = event.data ?? event.dataTransfer?.getData('text/plain') ?? '';
    if (operation === 'type' && data === '') return;
    event.preventDefault();
    this.#sync();
    if (event.inputType === 'deleteByDrag' || event.inputType === 'deleteByCut') {
      if (start === end) return;
    }
    this.#change(operation, data, anchor, caret, operation === 'type' ? 'type' : 'edit');
  }

  // An edit the browser made: the field makes the same change itself.
  #onInput(event) {
    if (event.isComposing || this.#composing || event.picmaskOwn) return;
    const edited = this.#input.value;
    let before = this.#before;
    this.#before = null;
    if (before === null) {
      // No beforeinput came (document.execCommand, for one). An edit of a
      // text the field does not hold (one the picture refused) is taken as
      // the whole new value.
      if (this.#state.text !== this.#field.text) {
        this.#input.value = this.#field.text;
        this.#change('set', edited, 0, this.#field.text.length, 'edit');
        return;
      }
      before = { value: this.#field.text };
    }
    if (edited === before.value) return;
    const old = before.value;
    let prefix = 0;
    while (prefix < old.length && prefix < edited.length && old[prefix] === edited[prefix]) prefix += 1;
    let suffix = 0;
    while (suffix < old.length - prefix && suffix < edited.length - prefix
           && old[old.length - 1 - suffix] === edited[edited.length - 1 - suffix]) suffix += 1;
    const added = edited.slice(prefix, edited.length - suffix);
    this.#input.value = old;
    this.#change(added === '' ? 'deleteBackward' : 'insert', added, prefix, old.length - suffix, 'edit');
  }

  #onKeyDown(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key === 'z' && !event.shiftKey) {
      event.preventDefault();
      this.undo();
    } else if (key === 'y' || (key === 'z' && event.shiftKey)) {
      event.preventDefault();
      this.redo();
    }
  }

  #onCompositionStart() {
    this.#composing = true;
    this.#sync();
    const { anchor, caret } = this.#selection();
    this.#before = { value: this.#input.value, anchor, caret };
  }

  // The input method's text, committed: the composition the browser showed
  // gives way to the field's own change.
  #onCompositionEnd(event) {
    this.#composing = false;
    const before = this.#before ?? { value: this.#field.text, anchor: 0, caret: 0 };
    this.#before = null;
    this.#input.value = before.value;
    if (!event.data) {
      this.#show(this.#state, 'edit');
      return;
    }
    this.#change('insert', event.data, before.anchor, before.caret, 'edit');
  }

  // One change of the field over the selection between anchor and caret.
  #change(operation, data, anchor, caret, cause) {
    const input = this.#input;
    const before = { text: this.#field.text, caret: Math.min(anchor, caret) };
    // A refusal leaves the selection as it was, its direction too; a value
    // set from the page never selected anything.
    const kept = cause === 'set' ? this.#selection() : { anchor, caret };
    const answer = this.#field.edit(operation, data, anchor, caret);
    if (!answer.taken) {
      // The field's own text stays; one the page had put there and the
      // picture refuses gives way to it, judged as it stands.
      if (input.value !== this.#field.text || this.#state.text !== this.#field.text) {
        this.#show(this.#field.edit('state', '', 0, 0), 'none');
      }
      if (document.activeElement === input) {
        input.setSelectionRange(Math.min(kept.anchor, kept.caret), Math.max(kept.anchor, kept.caret),
          kept.anchor > kept.caret ? 'backward' : 'forward');
      }
      // Told at the caret where the change was made, as the field model tells it.
      this.#refuse(answer.reason, data, cause === 'set' ? kept.caret : caret);
      return;
    }
    if (answer.text === before.text) {
      // Stepped over a literal, or nothing to delete: only the caret moves.
      if (input.value !== answer.text) input.value = answer.text;
      if (document.activeElement === input) input.setSelectionRange(answer.caret, answer.caret);
      this.#status.textContent = '';
      return;
    }
    this.#undo.push(before);
    this.#redo = [];
    this.#show(answer, cause);
  }

  // Back to the text at the top of one history; the text now goes on the other.
  #travel(from, to) {
    if (from.length === 0) return;
    this.#sync();
    const { text, caret } = from.pop();
    to.push({ text: this.#field.text, caret: this.#selection().start });
    this.#field.edit('set', text, 0, this.#field.text.length);
    this.#show(this.#field.edit('state', '', caret, caret), 'edit');
  }

  // Puts the field's text in the input, the caret where the field has it,
  // and makes the form's validity and the status agree with the engine.
  #show(answer, cause) {
    const input = this.#input;
    const { text } = answer;
    this.#state = { text, status: answer.status, position: answer.position, reason: answer.reason,
      expected: answer.expected };
    if (input.value !== text) input.value = text;
    if (cause !== 'none' && document.activeElement === input) {
      const at = answer.caret ?? text.length;
      input.setSelectionRange(at, at);
    }
    const valid = text === '' || answer.status === 'complete';
    input.setCustomValidity(valid ? '' : this.#words(this.#state));
    input.setAttribute('aria-invalid', valid ? 'false' : 'true');
    if (cause === 'none') return;
    this.#status.textContent = '';
    clearTimeout(this.#flashTimer);
    input.classList.remove(this.#options.refusedClass);
    if (cause !== 'set') {
      // The page's own listeners see the value the binding made.
      const event = new Event('input', { bubbles: true });
      event.picmaskOwn = true;
      input.dispatchEvent(event);
    }
    input.dispatchEvent(new CustomEvent('picmask:change', { bubbles: true, detail: this.state }));
  }

  // The words a page shows for an answer: its own (options.message) or the engine's reason.
  #words(answer) {
    const { message } = this.#options;
    return typeof message === 'function' ? String(message(answer)) : answer.reason;
  }

  // A refused key or edit: the text stays, and the refusal is signalled.
  #refuse(reason, key, position) {
    const input = this.#input;
    const { refusedClass, refusedMs } = this.#options;
    input.classList.remove(refusedClass);
    void input.offsetWidth;  // restarts a CSS animation on the class
    input.classList.add(refusedClass);
    clearTimeout(this.#flashTimer);
    this.#flashTimer = setTimeout(() => input.classList.remove(refusedClass), refusedMs);
    this.#status.textContent = this.#words({ ...this.#state, status: 'refused', reason, key });
    input.dispatchEvent(new CustomEvent('picmask:refused', { bubbles: true, detail: { reason, key, position } }));
  }
}

function restoreAttribute(element, name, value) {
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
}
