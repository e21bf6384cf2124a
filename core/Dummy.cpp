// Keeps the objects library non-empty when an editor library provides the editor.
