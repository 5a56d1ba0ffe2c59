function KVMenuOpen(id) {
  return "</script>\\" + id;
}
