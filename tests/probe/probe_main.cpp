/*
 * Feeds each stdin line to a windowless Session, then waits for outstanding task answers.
 */
#include <iostream>
#include <string>

#include "probe.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  quillary::probe::Session session(std::cout);
  std::string line;
  while (std::getline(std::cin, line)) {
    session.handle_line(line);
  }
  // Task commands may still be running after input ends, so exit waits.
  session.wait_for_tasks();
  return 0;
}
